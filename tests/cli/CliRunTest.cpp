// orvella-cli as a user runs it: on image files, with its exit statuses,
// messages and signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella::test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

const std::string kCli = ORVELLA_CLI_PATH;

struct CliRun : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_cli");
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
    const std::string missing = (dir / "missing.img").string();
    const std::string fileInTheWay = WriteImage("not-a-folder", {1});
    const std::string image = WriteImage("small.img", TBytes(4096, 0));
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string unusedLetter = "Z:";  // a letter the drive table does not give out
    const std::string listed = "\n" + RunProgram({kCli, "--list-drives"}).Stdout;
    for (char c = 'Z'; c >= 'C' && listed.find(std::string("\n") + c + ":\t") != std::string::npos; --c)
        unusedLetter = std::string(1, static_cast<char>(c - 1)) + ":";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string stderrHas;
    };
    const Case cases[] = {
        {{}, 2, "SOURCE and OUTPUT_FOLDER are needed"},
        {{"--bogus", image, "x"}, 2, "unknown option '--bogus'"},
        {{missing, (dir / "o1").string()}, 1,
         "Please check the disk. The drive can't be read! (No such file or directory)"},
        {{empty, (dir / "o2").string()}, 1, "Please insert a disk. The drive is empty!"},
        {{"/dev/null", (dir / "o3").string()}, 1, "not a drive, a partition or a disk image file"},
        {{fifo, (dir / "o4").string()}, 1, "not a drive, a partition or a disk image file"},  // and no wait for a writer
        {{unusedLetter, (dir / "o5").string()}, 1, "there is no drive " + unusedLetter},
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
    // A source that cannot be scanned leaves no empty output folder behind.
    for (const char* folder : {"o1", "o2", "o3", "o4", "o5"}) EXPECT_FALSE(fs::exists(dir / folder)) << folder;
}

TEST_F(CliRun, VersionAndHelp) {
    const TProgramResult version = RunProgram({kCli, "--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Stdout, "orvella-cli 1.5.0.16\n");
    const TProgramResult help = RunProgram({kCli, "--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Stdout.find("Usage: orvella-cli [--quiet] [--sector-size=N] [--max-picture-size=MiB] [--only=KINDS]"),
              std::string::npos);
    EXPECT_NE(help.Stdout.find("(default 64 MiB)"), std::string::npos) << "the size limit is stated";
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
    EXPECT_EQ(second.Stdout, "Recovery completed\nPictures restored: 2\n") << "the count is this run's";
    EXPECT_EQ(FileBytes(out / "1.jpg"), TBytes({'r', 'e', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
    EXPECT_EQ(FileBytes(out / "2.jpg"), pictures[1]);
    EXPECT_EQ(FileBytes(out / "3.jpg"), pictures[0]);
    EXPECT_EQ(FileBytes(out / "4.jpg"), pictures[1]);
    EXPECT_TRUE(fs::exists(out / ".3.jpg.part"));
}

TEST_F(CliRun, AFolderWhereNoFileCanBeMadeIsRefusedBeforeTheScan) {
    const std::string image = WriteImage("blank.img", TBytes(65536, 0));  // no picture at all
    const fs::path locked = dir / "locked";
    fs::create_directories(locked / "out");
    bool mounted = false;
    if (getuid() == 0) {  // root writes through any permission; a read-only file system stops it
        mounted = RunProgram({"/usr/bin/mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", locked.string()}).ExitStatus == 0;
        if (!mounted) GTEST_SKIP() << "cannot mount tmpfs";
        fs::create_directories(locked / "out");
        ASSERT_EQ(RunProgram({"/usr/bin/mount", "-o", "remount,ro", locked.string()}).ExitStatus, 0);
    } else {
        fs::permissions(locked / "out", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const TProgramResult r = RunProgram({kCli, image, (locked / "out").string()});
    if (mounted) RunProgram({"/usr/bin/umount", locked.string()});
    else fs::permissions(locked / "out", fs::perms::owner_all);

    EXPECT_EQ(r.ExitStatus, 2) << r.Stdout << r.Stderr;
    EXPECT_EQ(r.Stdout, "") << "no \"Recovery completed\" for a folder that cannot take a picture";
    EXPECT_NE(r.Stderr.find("no file can be created in it: "), std::string::npos) << r.Stderr;
}

TEST_F(CliRun, ADanglingLinkAsOutputFolderIsNamedAsTheCause) {
    const std::string image = WriteImage("blank.img", TBytes(4096, 0));
    fs::create_symlink(dir / "unplugged" / "Recovered", dir / "out");
    const TProgramResult r = RunProgram({kCli, image, (dir / "out").string()});
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_NE(r.Stderr.find("out' is a symbolic link to '" + (dir / "unplugged" / "Recovered").string() +
                            "', which does not exist"),
              std::string::npos)
        << r.Stderr;
    EXPECT_FALSE(fs::exists(dir / "unplugged"));
}

TEST_F(CliRun, MaxPictureSizeDropsLongerPictures) {
    std::mt19937_64 rng(5);
    const TBytes big = MakeJpeg(TStartSegment::Exif, 1536 * 1024, rng);  // 1.5 MiB
    const std::string image = WriteImage("big.img", Concat({QuietBytes(1000, rng), big, QuietBytes(1000, rng)}));
    const TProgramResult small = RunProgram({kCli, "--max-picture-size", "1", image, (dir / "a").string()});
    EXPECT_EQ(small.Stdout, "Recovery completed\nPictures restored: 0\n") << small.Stderr;
    const TProgramResult fits = RunProgram({kCli, "--max-picture-size=2", image, (dir / "b").string()});
    EXPECT_EQ(fits.Stdout, "Recovery completed\nPictures restored: 1\n") << fits.Stderr;
    EXPECT_EQ(FileBytes(dir / "b" / "1.jpg"), big);
}

namespace {

// Runs the program with stdout on the given descriptor and SIGPIPE in its
// default state, as a shell pipeline starts it.
TProgramResult RunWithStdout(const std::vector<std::string>& argv, int stdoutFd, const fs::path& stderrFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    TProgramResult result;
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    std::ifstream in(stderrFile);
    result.Stderr.assign(std::istreambuf_iterator<char>(in), {});
    return result;
}

}  // namespace

TEST_F(CliRun, AReportThatCannotBeWrittenIsAFailure) {
    const std::string image = WriteImage("blank.img", TBytes(4096, 0));
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);  // the reader is gone, as after "| head -0"
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const struct {
        const char* name;
        int fd;
        std::vector<std::string> args;
    } cases[] = {{"closed pipe", closedPipe[1], {kCli, image, (dir / "a").string()}},
                 {"full disk", full, {kCli, image, (dir / "b").string()}},
                 {"help on a full disk", full, {kCli, "--help"}}};
    for (const auto& c : cases) {
        const TProgramResult r = RunWithStdout(c.args, c.fd, dir / "stderr.txt");
        EXPECT_EQ(r.ExitStatus, 3) << c.name << ": " << r.Stderr;
        EXPECT_NE(r.Stderr.find("orvella-cli: cannot write the report: "), std::string::npos) << c.name << ": " << r.Stderr;
    }
    close(closedPipe[1]);
    close(full);
}
