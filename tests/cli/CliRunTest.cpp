// orvella-cli as a user runs it: on image files, with its exit statuses and
// messages. (Reports are compared without the CR that ends a line on Windows.)

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/CliRunFixture.h"

using namespace orvella::test;
namespace fs = std::filesystem;


// Pictures are saved under numbers in the order they lie in the image, into an output folder the
// run makes together with its missing parent.
TEST_F(CliRun, RecoversThePicturesOfAnImageAsNumberedFiles) {
    std::mt19937_64 rng(1);
    const std::vector<TBytes> pictures = {MakeJpeg(TStartSegment::Exif, 9000, rng),
                                          MakeJpeg(TStartSegment::Jfif, 7000, rng)};
    const std::string image = WriteImage("card.img", Concat({QuietBytes(4096, rng), pictures[0], TBytes(3000, 0),
                                                              pictures[1], QuietBytes(2000, rng)}));
    const fs::path out = dir / "deep" / "Recovered";
    const TProgramResult r = RunProgram({kCli, image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(Text(r.Stdout), "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(Text(r.Stderr), "Scanning " + image + "\n") << "what is scanned is named, and no live line when "
                                                                "stderr is not a terminal";
    EXPECT_EQ(FileBytes(out / "1.jpg"), pictures[0]);
    EXPECT_EQ(FileBytes(out / "2.jpg"), pictures[1]);
}

TEST_F(CliRun, ExitStatusesAndMessagesForWhatGoesWrong) {
    // A zero-byte image counts as an empty drive, and a missing one as a drive that cannot be
    // read.
    const std::string empty = WriteImage("empty.img", {});
    const std::string missing = (dir / "missing.img").string();
    // A regular file stands where a folder should be, so no "sub" can be made under it.
    const std::string fileInTheWay = WriteImage("not-a-folder", {1});
    const std::string image = WriteImage("small.img", TBytes(4096, 0));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string stderrHas;
    };
    // Usage and output-folder errors give status 2, and a source that cannot be read gives 1; each
    // case is checked for its status, a piece of its message and an empty stdout.
    const Case cases[] = {
        {{}, 2, "SOURCE and OUTPUT_FOLDER are needed"},
        {{"--bogus", image, "x"}, 2, "unknown option '--bogus'"},
        {{missing, (dir / "o1").string()}, 1, "Please check the disk. The drive can't be read! ("},
        {{empty, (dir / "o2").string()}, 1, "Please insert a disk. The drive is empty!"},
        {{image, fileInTheWay + "/sub"}, 2, "/sub\" cannot be used: "},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.ExitStatus, c.status) << r.Stderr;
        EXPECT_NE(r.Stderr.find(c.stderrHas), std::string::npos) << r.Stderr;
        EXPECT_EQ(Text(r.Stdout), "");
    }
    // A source that cannot be scanned leaves no empty output folder behind.
    for (const char* folder : {"o1", "o2"}) EXPECT_FALSE(fs::exists(dir / folder)) << folder;
}

TEST_F(CliRun, VersionAndHelp) {
    const TProgramResult version = RunProgram({kCli, "--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    // The version printed is the one the build defines.
    EXPECT_EQ(Text(version.Stdout), std::string("orvella-cli ") + ORVELLA_PROJECT_VERSION + "\n");
    const TProgramResult help = RunProgram({kCli, "--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Stdout.find("Usage: orvella-cli [--quiet] [--sector-size=N] [--max-picture-size=MiB] [--only=KINDS]"),
              std::string::npos);
    EXPECT_NE(help.Stdout.find("(default 64 MiB)"), std::string::npos) << "the size limit is stated";
    EXPECT_NE(help.Stdout.find("--report=FILE     write a DFXML report"), std::string::npos);
}

// Of the five pictures, only the Canon and NIKON ones pass --only=camera; --sort=month files them
// by year and month, and a picture without a date goes to "Unknown Date".
TEST_F(CliRun, OnlyAndSortFilterAndFileTheCardsPictures) {
    std::mt19937_64 rng(2);
    const TBytes camera = MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng);
    // APP1's length is the big-endian pair at offsets 4 and 5, and it counts itself but not the
    // marker, so the segment ends at 4 plus that length: a length of 300 ends it at 304.
    const size_t app1End = 4 + (camera[4] << 8 | camera[5]);
    // The damaged picture keeps the Canon picture's body but replaces its APP1 with one holding
    // only the Exif and TIFF header start, so no maker or date can be read from it.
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
    // Two pictures are kept (Canon, NIKON) and three passed over: the damaged one, the editor's
    // and the JFIF one. Numbers count kept pictures only, so the NIKON picture is 2.jpg.
    EXPECT_EQ(Text(r.Stdout), "Recovery completed\nPictures restored: 2\nPictures passed over by the filters: 3\n");
    EXPECT_EQ(FileBytes(out / "2014-05" / "1.jpg"), camera);
    EXPECT_TRUE(fs::exists(out / "Unknown Date" / "2.jpg"));

    const TProgramResult all = RunProgram({kCli, "--sort=year", image, (dir / "all").string()});
    EXPECT_EQ(Text(all.Stdout), "Recovery completed\nPictures restored: 5\n");
    // Unfiltered, the numbers follow image order across all five, and only the 2015 and 2014
    // pictures have a date to be filed under.
    for (const char* file : {"Unknown Date/1.jpg", "2015/2.jpg", "Unknown Date/3.jpg", "2014/4.jpg", "Unknown Date/5.jpg"})
        EXPECT_TRUE(fs::exists(dir / "all" / file)) << file;
}

// A rerun numbers its pictures after those already there and writes over no existing file.
TEST_F(CliRun, ASecondRunIntoTheSameFolderReplacesNothing) {
    std::mt19937_64 rng(3);
    const std::vector<TBytes> pictures = {MakeJpeg(TStartSegment::Exif, 5000, rng),
                                          MakeJpeg(TStartSegment::Jfif, 6000, rng)};
    const std::string image = WriteImage("card.img", Concat({QuietBytes(1000, rng), pictures[0], pictures[1]}));
    const fs::path out = dir / "Recovered";
    ASSERT_EQ(RunProgram({kCli, image, out.string()}).ExitStatus, 0);
    // The user has worked on the first run's pictures, and keeps a file with
    // a name like the temporary ones an earlier version made.
    { std::ofstream(out / "1.jpg") << "retouched"; }
    { std::ofstream(out / ".3.jpg.part") << "the user's"; }

    const TProgramResult second = RunProgram({kCli, image, out.string()});
    EXPECT_EQ(second.ExitStatus, 0) << second.Stderr;
    EXPECT_EQ(Text(second.Stdout), "Recovery completed\nPictures restored: 2\n") << "the count is this run's";
    // The retouched 1.jpg is kept as the user left it.
    EXPECT_EQ(FileBytes(out / "1.jpg"), TBytes({'r', 'e', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
    EXPECT_EQ(FileBytes(out / "2.jpg"), pictures[1]);
    // The rerun's pictures take 3 and 4 in image order; "3.jpg" is free, since the user's
    // ".3.jpg.part" is another name and is left alone.
    EXPECT_EQ(FileBytes(out / "3.jpg"), pictures[0]);
    EXPECT_EQ(FileBytes(out / "4.jpg"), pictures[1]);
    EXPECT_TRUE(fs::exists(out / ".3.jpg.part"));
}

TEST_F(CliRun, MaxPictureSizeDropsLongerPictures) {
    std::mt19937_64 rng(5);
    // 1536 * 1024 = 1572864 bytes; the picture is dropped at a 1 MiB limit and kept at 2 MiB.
    const TBytes big = MakeJpeg(TStartSegment::Exif, 1536 * 1024, rng);  // 1.5 MiB
    const std::string image = WriteImage("big.img", Concat({QuietBytes(1000, rng), big, QuietBytes(1000, rng)}));
    // The limit is in MiB, given here as a separate argument and below after "="; both forms are
    // accepted.
    const TProgramResult small = RunProgram({kCli, "--max-picture-size", "1", image, (dir / "a").string()});
    EXPECT_EQ(Text(small.Stdout), "Recovery completed\nPictures restored: 0\n") << small.Stderr;
    const TProgramResult fits = RunProgram({kCli, "--max-picture-size=2", image, (dir / "b").string()});
    EXPECT_EQ(Text(fits.Stdout), "Recovery completed\nPictures restored: 1\n") << fits.Stderr;
    EXPECT_EQ(FileBytes(dir / "b" / "1.jpg"), big);
}

