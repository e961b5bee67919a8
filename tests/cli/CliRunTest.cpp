// orvella-cli as a user runs it: on image files, with its exit statuses,
// messages and signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/JpegBuilder.h"
#include "support/RunProgram.h"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const std::string kCli = ORVELLA_CLI_PATH;

struct CliRun : ::testing::Test {
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("orvella_cli_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string WriteImage(const std::string& name, const TBytes& bytes) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    static TBytes FileBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

}  // namespace

TEST_F(CliRun, RecoversThePicturesOfAnImageAsNumberedFiles) {
    std::mt19937_64 rng(1);
    const std::vector<TBytes> pictures = {MakeJpeg(TStartSegment::Exif, 9000, rng),
                                          MakeJpeg(TStartSegment::Jfif, 7000, rng)};
    const std::string image = WriteImage("card.img", Concat({QuietBytes(4096, rng), pictures[0], TBytes(3000, 0),
                                                              pictures[1], QuietBytes(2000, rng)}));
    const fs::path out = dir / "deep" / "Recovered";
    const TProgramResult r = RunProgram({kCli, image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(r.Stderr, "") << "no live line when stderr is not a terminal";
    EXPECT_EQ(FileBytes(out / "1.jpg"), pictures[0]);
    EXPECT_EQ(FileBytes(out / "2.jpg"), pictures[1]);
}

TEST_F(CliRun, ExitStatusesAndMessagesForWhatGoesWrong) {
    const std::string empty = WriteImage("empty.img", {});
    const std::string fileInTheWay = WriteImage("not-a-folder", {1});
    const std::string image = WriteImage("small.img", TBytes(4096, 0));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string stderrHas;
    };
    const Case cases[] = {
        {{}, 2, "SOURCE and OUTPUT_FOLDER are needed"},
        {{"--bogus", image, "x"}, 2, "unknown option '--bogus'"},
        {{(dir / "missing.img").string(), (dir / "o1").string()}, 1,
         "Please check the disk. The drive can't be read! (No such file or directory)"},
        {{empty, (dir / "o2").string()}, 1, "Please insert a disk. The drive is empty!"},
        {{image, fileInTheWay + "/sub"}, 2, "cannot create the output folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.ExitStatus, c.status) << r.Stderr;
        EXPECT_NE(r.Stderr.find(c.stderrHas), std::string::npos) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
}

TEST_F(CliRun, VersionAndHelp) {
    const TProgramResult version = RunProgram({kCli, "--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Stdout, "orvella-cli 1.5.0.16\n");
    const TProgramResult help = RunProgram({kCli, "--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Stdout.find("Usage: orvella-cli [--quiet] [--sector-size=N] [--only=KINDS] [--sort=BY] SOURCE OUTPUT_FOLDER"), std::string::npos);
}

TEST_F(CliRun, SigtermStopsTheScanCleanlyWithStatus130) {
    // A large sparse image: the scan runs for seconds, long enough to be stopped.
    const fs::path image = dir / "big.img";
    { std::ofstream(image).put('\0'); }
    fs::resize_file(image, 64ull << 30);
    const TRunningProgram program = StartProgram({kCli, image.string(), (dir / "out").string()});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(program.Pid, SIGTERM);
    const TProgramResult r = WaitProgram(program);
    EXPECT_EQ(r.ExitStatus, 130) << r.Stdout << r.Stderr;
    EXPECT_EQ(r.Stdout, "Operation aborted.\nPictures restored: 0\n");
}

TEST_F(CliRun, OnlyAndSortFilterAndFileTheCardsPictures) {
    std::mt19937_64 rng(2);
    const TBytes camera = MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng);
    const size_t app1End = 4 + (camera[4] << 8 | camera[5]);
    const TBytes damaged = Concat({{0xFF, 0xD8}, Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A}),
                                   TBytes(camera.begin() + static_cast<long>(app1End), camera.end())});
    const std::string image = WriteImage(
        "mixed.img", Concat({QuietBytes(3000, rng), damaged, QuietBytes(100, rng),
                             MakeExifJpeg({"", "Photo Editor 3", "2015:01:02 03:04:05"}, rng), TBytes(700, 0),
                             MakeJpeg(TStartSegment::Jfif, 3000, rng), camera, QuietBytes(100, rng),
                             MakeExifJpeg({"NIKON", "", ""}, rng), QuietBytes(3000, rng)}));
    const fs::path out = dir / "sorted";
    const TProgramResult r = RunProgram({kCli, "--only=camera", "--sort=month", image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(r.Stdout, "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(FileBytes(out / "2014-05" / "1.jpg"), camera);
    EXPECT_TRUE(fs::exists(out / "Unknown Date" / "2.jpg"));

    const TProgramResult all = RunProgram({kCli, "--sort=year", image, (dir / "all").string()});
    EXPECT_EQ(all.Stdout, "Recovery completed\nPictures restored: 5\n");
    for (const char* file : {"Unknown Date/1.jpg", "2015/2.jpg", "Unknown Date/3.jpg", "2014/4.jpg", "Unknown Date/5.jpg"})
        EXPECT_TRUE(fs::exists(dir / "all" / file)) << file;
}
