// The window and orvella-cli prepare the output folder through one function:
// the same folders are made, probed and refused, with the same words.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FakeForm.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct FolderAgreement : ::testing::Test {
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("orvella_agreement_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::mt19937_64 rng(3);
        const TBytes bytes = Concat({QuietBytes(2048, rng), MakeJpeg(TStartSegment::Exif, 5000, rng)});
        image = (dir / "card.img").string();
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(dir / "a-file") << "not a folder";
    }
    void TearDown() override { fs::remove_all(dir); }

    // What the window says of folder: empty when it takes it and scans.
    std::string WindowVerdict(const std::string& folder) {
        TFakeForm form((dir / "settings.ini").string(), {image});
        form.FormCreate();
        form.RecreateDriveList({});
        form.Fake("grpSort").itemIndex = 1;  // by day, as --sort=day
        form.FolderAnswers = {folder};
        form.btnRecoverOnClick();
        EXPECT_TRUE(form.PumpUntil([&] { return !form.WorkerAlive(); }));
        if (form.MessageBoxes.empty()) return std::string();
        return form.MessageBoxes[0].Text;
    }
    // What orvella-cli says of it, without its name in front.
    std::string CliVerdict(const std::string& folder) {
        const TProgramResult r = RunProgram({ORVELLA_CLI_PATH, "--quiet", "--sort=day", image, folder});
        if (r.ExitStatus == 0) return std::string();
        const std::string prefix = "orvella-cli: ";
        EXPECT_EQ(r.Stderr.rfind(prefix, 0), 0u) << r.Stderr;
        std::string said = r.Stderr.substr(prefix.size());
        if (!said.empty() && said.back() == '\n') said.pop_back();
        return said;
    }

    fs::path dir;
    std::string image;
};

}  // namespace

TEST_F(FolderAgreement, BothFrontEndsMakeProbeAndRefuseTheSameFolders) {
    // Short of the system's limit itself, but not of it with a date folder
    // and a picture's temporary name added.
    fs::path tooLong = dir;
    while (4080 - tooLong.string().size() - 1 > 200) tooLong /= std::string(150, 'l');
    tooLong /= std::string(4080 - tooLong.string().size() - 1, 'x');
    const struct {
        const char* name;
        std::string folder;
        bool taken;
    } cases[] = {
        {"missing parents are made", (dir / "new" / "deeper").string(), true},
        {"under a file", (dir / "a-file" / "sub").string(), false},
        {"no file can be created in it", "/proc", false},
        {"its pictures' paths would be too long", tooLong.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path picture = fs::path(c.folder) / "Unknown Date" / "1.jpg";
        const auto saved = [&picture] {
            std::error_code error;  // a path longer than the system takes is no picture
            return fs::exists(picture, error);
        };
        const std::string window = WindowVerdict(c.folder);
        EXPECT_EQ(saved(), c.taken) << "the window's picture";
        fs::remove_all(dir / "new");
        const std::string cli = CliVerdict(c.folder);
        EXPECT_EQ(saved(), c.taken) << "the command line's picture";
        fs::remove_all(dir / "new");
        EXPECT_EQ(window.empty(), c.taken) << window;
        EXPECT_EQ(window, cli);
    }
    std::error_code error;
    EXPECT_FALSE(fs::exists(tooLong, error)) << "a refused folder is not made";
}
