#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;
namespace fs = std::filesystem;

namespace {

struct AtomicFile : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_atomic");
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

const uint8_t kPicture[] = {0xFF, 0xD8, 0xFF, 0xD9};
const std::string kPictureText("\xFF\xD8\xFF\xD9", 4);

}  // namespace

TEST_F(AtomicFile, WritesANewFileButNeverReplacesOrDeletesOneItDidNotMake) {
    const fs::path fresh = dir / "1.jpg";
    const fs::path taken = dir / "2.jpg";
    Put(taken, "a picture of the user's");
    // Files of the user's that look like temporary names: ours, and the ones
    // an earlier version of this program used.
    const fs::path lookalike = TemporaryNameFor(fresh.string());
    Put(lookalike, "the user's, too");
    Put(dir / ".1.jpg.part", "and this");

    EXPECT_TRUE(WriteNewFileAtomically(fresh.string(), kPicture, sizeof kPicture));
    EXPECT_FALSE(WriteNewFileAtomically(taken.string(), kPicture, sizeof kPicture));

    EXPECT_EQ(Get(fresh), kPictureText);
    EXPECT_EQ(Get(taken), "a picture of the user's");
    EXPECT_EQ(Get(lookalike), "the user's, too");
    EXPECT_EQ(Get(dir / ".1.jpg.part"), "and this");
    EXPECT_EQ(Names(), (std::vector<std::string>{lookalike.filename().string(), ".1.jpg.part", "1.jpg", "2.jpg"}))
        << "no temporary file is left behind";
}

TEST_F(AtomicFile, EveryWayOfNamingRefusesToReplace) {
    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        SCOPED_TRACE(static_cast<int>(method));
        const fs::path temporary = dir / ".t.part";
        Put(temporary, "new");
        EXPECT_TRUE(NameWithoutReplacing(temporary.string(), (dir / "free.jpg").string(), method));
        EXPECT_EQ(Get(dir / "free.jpg"), "new");
        EXPECT_FALSE(fs::exists(temporary));

        Put(temporary, "newer");
        EXPECT_FALSE(NameWithoutReplacing(temporary.string(), (dir / "free.jpg").string(), method));
        EXPECT_EQ(Get(dir / "free.jpg"), "new");
        EXPECT_EQ(Get(temporary), "newer") << "the caller decides about its temporary file";
        fs::remove(temporary);
        fs::remove(dir / "free.jpg");
    }
}

TEST_F(AtomicFile, FailuresRaiseTheSystemsErrorAndLeaveNothing) {
    const std::string missing = (dir / "missing" / "3.jpg").string();
    try {
        WriteNewFileAtomically(missing, kPicture, sizeof kPicture);
        ADD_FAILURE() << "a folder that is not there cannot take a file";
    } catch (const EOSError& e) {
        EXPECT_TRUE(IsNotFoundError(e.ErrorCode())) << e.ErrorCode();
    }
    EXPECT_THROW(CheckFileCanBeCreated((dir / "missing").string()), EOSError);
    EXPECT_THROW(FlushFileSystem((dir / "missing").string()), EOSError);

    CheckFileCanBeCreated(dir.string());
    FlushFileSystem(dir.string());
    EXPECT_TRUE(Names().empty()) << "the write test leaves no file behind";
}
