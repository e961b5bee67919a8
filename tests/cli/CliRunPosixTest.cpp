// orvella-cli on POSIX: what only POSIX has (FIFOs, /dev/null and /dev/full,
// signals, symbolic links, read-only mounts) and the letters of its own drive
// table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cli/CliRunFixture.h"
#include "support/DfxmlReading.h"
#include "support/posix/LoopDevice.h"
#include "support/posix/SignalHandlers.h"

using namespace orvella::test;
namespace fs = std::filesystem;

extern char** environ;

// Each source is refused with status 1 and a message before anything is made: stdout stays empty
// and no output folder appears.
TEST_F(CliRun, WhatIsNoDriveOrNoLetterOfTheTableIsRefused) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string unusedLetter = "Z:";  // a letter the drive table does not give out
    const TProgramResult drives = RunProgram({kCli, "--list-drives"});
    // Putting a newline in front lets the listing's first line match the same "\nX:\t" pattern as
    // every later line.
    const std::string listed = "\n" + drives.Stdout;
    // Steps down from Z while the current letter is listed: with Z: and Y: listed, Z gives "Y:", Y
    // gives "X:", and X, not found, ends the loop, so X: is used; no letter below C is checked.
    for (char c = 'Z'; c >= 'C' && listed.find(std::string("\n") + c + ":\t") != std::string::npos; --c)
        unusedLetter = std::string(1, static_cast<char>(c - 1)) + ":";
    struct Case {
        std::vector<std::string> args;
        std::string stderrHas;
    };
    // /dev/null is a character device and the FIFO a named pipe, so neither is a drive, a
    // partition or an image file; the unused letter names no drive at all.
    const Case cases[] = {
        {{"/dev/null", (dir / "o3").string()}, "not a drive, a partition or a disk image file"},
        {{fifo, (dir / "o4").string()}, "not a drive, a partition or a disk image file"},  // and no wait for a writer
        {{unusedLetter, (dir / "o5").string()}, "there is no drive " + unusedLetter},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const TProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.ExitStatus, 1) << r.Stderr;
        EXPECT_NE(r.Stderr.find(c.stderrHas), std::string::npos) << r.Stderr;
        EXPECT_EQ(r.Stdout, "");
    }
    // None of the output folders named in the cases is made, since every source is refused first.
    for (const char* folder : {"o3", "o4", "o5"}) EXPECT_FALSE(fs::exists(dir / folder)) << folder;
}

TEST_F(CliRun, AStopSignalEndsTheScanCleanlyWithReportAndStatus130) {
    // A large sparse image: the scan runs for seconds, long enough to be stopped.
    const fs::path image = dir / "big.img";
    // 64ull << 30 bytes is 64 GiB.
    WriteSparse(image, 64ull << 30);
    // SIGHUP: the terminal the scan was started from closed.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const fs::path out = dir / ("out" + std::to_string(signal));
        const TRunningProgram program = StartProgram({kCli, image.string(), out.string()});
        // The signal is sent only once the program catches it; under the default action each of
        // these three signals would end the process before it could print its last lines.
        ASSERT_TRUE(WaitUntilCatches(static_cast<pid_t>(program.Pid), signal)) << strsignal(signal);
        kill(program.Pid, signal);
        const TProgramResult r = WaitProgram(program);
        // All three signals must give the same status 130, whichever one arrived.
        EXPECT_EQ(r.ExitStatus, 130) << strsignal(signal) << ": " << r.Stdout << r.Stderr;
        EXPECT_EQ(r.Stdout, "Operation aborted.\nPictures restored: 0\n") << strsignal(signal);
        EXPECT_TRUE(fs::is_directory(out)) << strsignal(signal);
    }
}

// The report of a stopped run is still closed properly: it reads back well-formed, its scan end
// says "cancelled", and it names no file.
TEST_F(CliRun, AStoppedScanStillEndsItsReportAsAWholeDocument) {
    const fs::path image = dir / "big.img";
    WriteSparse(image, 64ull << 30);
    const fs::path report = dir / "stopped.xml";
    const TRunningProgram program =
        StartProgram({kCli, "--report=" + report.string(), image.string(), (dir / "out").string()});
    ASSERT_TRUE(WaitUntilCatches(static_cast<pid_t>(program.Pid), SIGTERM));
    kill(program.Pid, SIGTERM);
    const TProgramResult r = WaitProgram(program);
    EXPECT_EQ(r.ExitStatus, 130) << r.Stderr;
    const TReadReport read = ReadDfxmlReport(report);
    ASSERT_TRUE(read.WellFormed) << read.Error;
    // The size reported is the whole image's, not the part scanned before the stop.
    EXPECT_EQ(read.ImageSize, 64ull << 30);
    EXPECT_EQ(read.ScanEnd.at("end"), "cancelled");
    EXPECT_TRUE(read.Files.empty());
}

// A report that cannot be written whole is no report: the run fails.
TEST_F(CliRun, AReportOnAFullDiskIsNamedAndFailsTheRun) {
    const std::string image = WriteImage("blank.img", TBytes(65536, 0));
    std::optional<TMount> tiny;
    if (getuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    // TMount mounts a 4 KiB tmpfs on the given folder; tested as a bool, it tells whether the
    // mount worked.
    tiny.emplace(std::vector<std::string>{kMount, "-t", "tmpfs", "-o", "size=4k", "tmpfs"}, dir / "tiny");
    if (!*tiny) GTEST_SKIP() << "cannot mount tmpfs";
    WriteAll(dir / "tiny" / "filler", TBytes(4096, 1));  // takes the one page there is
    const TProgramResult r =
        RunProgram({kCli, "--report=" + (dir / "tiny" / "r.xml").string(), image, (dir / "out").string()});
    // Unmounted right after the run, before the checks and before TearDown removes the test
    // folder.
    tiny->Unmount();
    // Status 3 marks the failed report, while stdout still says the scan itself completed: the two
    // outcomes are reported apart.
    EXPECT_EQ(r.ExitStatus, 3) << r.Stdout << r.Stderr;
    EXPECT_NE(r.Stderr.find("r.xml\" is incomplete: "), std::string::npos) << r.Stderr;
    EXPECT_EQ(r.Stdout, "Recovery completed\nPictures restored: 0\n");
}

// Nothing in the image is a picture, so only the check of the folder, made before the scan, can
// reject it.
TEST_F(CliRun, AFolderWhereNoFileCanBeMadeIsRefusedBeforeTheScan) {
    const std::string image = WriteImage("blank.img", TBytes(65536, 0));  // no picture at all
    const fs::path locked = dir / "locked";
    // Made for the non-root case; for root, the tmpfs mounted on "locked" hides this folder, so it
    // is made again inside the mount.
    fs::create_directories(locked / "out");
    std::optional<TMount> readOnly;
    if (getuid() == 0) {  // root writes through any permission; a read-only file system stops it
        readOnly.emplace(std::vector<std::string>{kMount, "-t", "tmpfs", "-o", "size=1m", "tmpfs"}, locked);
        if (!*readOnly) GTEST_SKIP() << "cannot mount tmpfs";
        fs::create_directories(locked / "out");
        // Remounted read-only only after "out" exists, since afterwards nothing can be made in it.
        ASSERT_EQ(RunProgram({kMount, "-o", "remount,ro", locked.string()}).ExitStatus, 0);
    } else {
        // Read and search but no write, so the owner can create no entry in the folder.
        fs::permissions(locked / "out", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const TProgramResult r = RunProgram({kCli, image, (locked / "out").string()});
    // The lock is undone before the checks, so TearDown can remove the folder whatever they find.
    if (readOnly) readOnly->Unmount();
    else fs::permissions(locked / "out", fs::perms::owner_all);

    // Status 2 and an empty stdout: the run was refused before any scan began.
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
    // The program names the missing target but does not make it.
    EXPECT_FALSE(fs::exists(dir / "unplugged"));
}

namespace {

// Runs the program with stdout on the given descriptor and SIGPIPE in its
// default state, as a shell pipeline starts it.
TProgramResult RunWithStdout(const std::vector<std::string>& argv, int stdoutFd, const fs::path& stderrFile) {
    // The child's stdout becomes a copy of stdoutFd, and its stderr a file opened fresh and
    // truncated for each run.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE is reset to its default; the set
    // takes effect only with the POSIX_SPAWN_SETSIGDEF flag set below.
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
    // args[0] must be a path, since posix_spawn, unlike posix_spawnp, does not search PATH; when
    // the spawn fails, nothing is waited for.
    if (posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit gives its code, while a death by signal gives 128 plus the signal number, so a
        // run killed by SIGPIPE could never show status 3.
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Read after the wait, once the child has finished writing its stderr.
    result.Stderr = ReadAll(stderrFile);
    return result;
}

}  // namespace

// Writing stdout fails on a pipe with no reader and on /dev/full; the program has to notice, name
// the failure and end with status 3 instead of dying of the signal or ignoring the error.
TEST_F(CliRun, AReportThatCannotBeWrittenIsAFailure) {
    const std::string image = WriteImage("blank.img", TBytes(4096, 0));
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);  // the reader is gone, as after "| head -0"
    // Every write to /dev/full fails with ENOSPC, the error a full disk gives.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // /dev/full serves two cases: a scan, and the help text, which needs no image but must still
    // report a failed write.
    const struct {
        const char* name;
        int fd;
        std::vector<std::string> args;
    } cases[] = {{"closed pipe", closedPipe[1], {kCli, image, (dir / "a").string()}},
                 {"full disk", full, {kCli, image, (dir / "b").string()}},
                 {"help on a full disk", full, {kCli, "--help"}}};
    for (const auto& c : cases) {
        // The same stderr file serves every case; each run truncates it when it opens it.
        const TProgramResult r = RunWithStdout(c.args, c.fd, dir / "stderr.txt");
        EXPECT_EQ(r.ExitStatus, 3) << c.name << ": " << r.Stderr;
        EXPECT_NE(r.Stderr.find("orvella-cli: cannot write the report: "), std::string::npos) << c.name << ": " << r.Stderr;
    }
    close(closedPipe[1]);
    close(full);
}

// The letters move when a device comes or goes; a letter typed after a
// listing must not quietly scan another drive than the one listed under it.
TEST_F(CliRun, ALetterThatNowNamesAnotherDriveThanListedIsRefused) {
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    // XDG_RUNTIME_DIR points at a folder of the test's own, so the remembered listing is written
    // there; /usr/bin/env sets the variable for the child only.
    const std::string environment = "XDG_RUNTIME_DIR=" + runtime.string();
    const std::string listed = RunProgram({"/usr/bin/env", environment, kCli, "--list-drives"}).Stdout;
    const size_t tab = listed.find('\t');
    if (tab == std::string::npos) GTEST_SKIP() << "this machine has no drives to list";
    // The letter is the text of the listing's first line before its first tab.
    const std::string letter = listed.substr(0, tab);
    const fs::path note = runtime / "orvella" / "drives";
    ASSERT_TRUE(fs::is_regular_file(note)) << "the listing is remembered";
    std::string remembered = ReadAll(note);
    // In the note, the first line's device is the text between its first and second tab.
    const size_t deviceStart = remembered.find('\t') + 1;
    const size_t deviceEnd = remembered.find('\t', deviceStart);
    const std::string device = remembered.substr(deviceStart, deviceEnd - deviceStart);
    // The note now says the letter named another device when it was listed, as if a device had
    // come or gone since.
    remembered.replace(deviceStart, deviceEnd - deviceStart, "/dev/listed-before");
    // The temporary stream truncates the note and writes the changed text back whole before the
    // run below.
    std::ofstream(note) << remembered;

    const TProgramResult r = RunProgram({"/usr/bin/env", environment, kCli, letter, (dir / "out").string()});
    // Refused with status 1, with both devices named, and no output folder is made.
    EXPECT_EQ(r.ExitStatus, 1) << r.Stderr;
    EXPECT_NE(r.Stderr.find("drive " + letter + " is now " + device + ", not /dev/listed-before"), std::string::npos)
        << r.Stderr;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// Picture paths are checked before the scan: with --sort=day the folder is refused and not made,
// while without date folders the same folder works.
TEST_F(CliRun, PathsTooLongForTheSystemAreRefusedBeforeTheScan) {
    std::mt19937_64 rng(4);
    const std::string image =
        WriteImage("card.img", Concat({QuietBytes(1000, rng), MakeJpeg(TStartSegment::Exif, 5000, rng)}));
    // The folder fits, and so does "n.jpg" in it; a date folder's temporary names do not.
    fs::path deep = dir;
    while (4045 - deep.string().size() - 1 > 200) deep /= std::string(150, 'd');
    // The last component takes the rest: 4045 - 3966 - 1 = 78 "e"s after the slash, for exactly
    // 4045 characters.
    deep /= std::string(4045 - deep.string().size() - 1, 'e');
    ASSERT_EQ(deep.string().size(), 4045u);
    fs::create_directories(deep.parent_path());  // the folder itself is still to be made: nothing may make it
    const TProgramResult r = RunProgram({kCli, "--sort=day", image, deep.string()});
    EXPECT_EQ(r.ExitStatus, 2) << r.Stdout << r.Stderr;
    EXPECT_EQ(r.Stdout, "");
    EXPECT_NE(r.Stderr.find("\" cannot be used: the paths of the pictures in it would be longer than the system allows"),
              std::string::npos)
        << r.Stderr;
    EXPECT_FALSE(fs::exists(deep));
    // Without date folders the same folder takes the pictures.
    const TProgramResult flat = RunProgram({kCli, image, deep.string()});
    EXPECT_EQ(flat.ExitStatus, 0) << flat.Stderr;
    EXPECT_TRUE(fs::exists(deep / "1.jpg"));
}

// A date folder that is a symbolic link stops the run there with status 3; the pictures filed
// before it stay.
TEST_F(CliRun, ADateFolderThatLinksElsewhereEndsTheRunWithoutWritingThere) {
    std::mt19937_64 rng(6);
    const std::string image = WriteImage(
        "card.img", Concat({QuietBytes(1000, rng), MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng),
                            QuietBytes(1000, rng), MakeExifJpeg({"Canon", "", "2015:01:02 03:04:05"}, rng)}));
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "2015-01-02");
    const TProgramResult r = RunProgram({kCli, "--sort=day", image, (dir / "out").string()});
    EXPECT_EQ(r.ExitStatus, 3) << r.Stderr;
    // The 2014 picture was filed and counted, and the run ended on the 2015 one, so the count is
    // 1.
    EXPECT_EQ(Text(r.Stdout), "Recovery failed: The folder \"" + (dir / "out" / "2015-01-02").string() +
                                  "\" is a symbolic link; no picture is written there\nPictures restored: 1\n");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_TRUE(fs::exists(dir / "out" / "2014-05-17" / "1.jpg"));
}

// Leftover ".part" files of ended runs are removed; a live run's file, and one not named after a
// numbered picture, stay.
TEST_F(CliRun, AKilledRunsTemporaryFileIsRemovedByTheNextRun) {
    std::mt19937_64 rng(8);
    const std::string image =
        WriteImage("card.img", Concat({QuietBytes(1000, rng), MakeJpeg(TStartSegment::Exif, 5000, rng)}));
    // The id of a process that has ended, as a killed run's is.
    const TRunningProgram ended = StartProgram({"/bin/true"});
    // Waited for, so the pid belongs to a process that has ended.
    WaitProgram(ended);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // A numbered picture's temporary name, carrying the ended pid.
    const std::string deadLeftover = ".7.jpg." + std::to_string(ended.Pid) + ".part";
    const std::string liveRuns = ".8.jpg." + std::to_string(getpid()) + ".part";
    // The ended pid again, but on "notes.jpg", which is not a numbered picture, so the run leaves
    // it.
    const std::string usersFile = ".notes.jpg." + std::to_string(ended.Pid) + ".part";
    for (const std::string& name : {deadLeftover, liveRuns, usersFile}) std::ofstream(out / name) << "bytes";

    const TProgramResult r = RunProgram({kCli, image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_FALSE(fs::exists(out / deadLeftover));
    EXPECT_TRUE(fs::exists(out / liveRuns)) << "a run still going on keeps its file";
    EXPECT_TRUE(fs::exists(out / usersFile));
}

// Run through sudo as the README says, the pictures belong to the user who
// asked: the folders the run makes and every picture. A folder the user
// named that was there already keeps its owner.
TEST_F(CliRun, ThroughSudoThePicturesAndTheFoldersMadeForThemBelongToTheUser) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    std::mt19937_64 rng(9);
    const std::string image = WriteImage(
        "card.img", Concat({QuietBytes(1000, rng), MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng),
                            QuietBytes(1000, rng), MakeExifJpeg({"Canon", "", "2015:01:02 03:04:05"}, rng)}));
    const fs::path out = dir / "made" / "out";
    // SUDO_UID and SUDO_GID are set for the child only; numeric ids such as these can own files
    // without any account behind them.
    const TProgramResult r = RunProgram(
        {"/usr/bin/env", "SUDO_UID=4321", "SUDO_GID=4322", kCli, "--sort=day", image, out.string()});
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;
    const auto ownerOf = [](const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return std::pair<uid_t, gid_t>(info.st_uid, info.st_gid);
    };
    const std::pair<uid_t, gid_t> user(4321, 4322);
    // "made" did not exist before the run, so it is one of the folders made for the pictures and
    // goes to the user too.
    for (const fs::path& made : {dir / "made", out, out / "2014-05-17", out / "2015-01-02",
                                 out / "2014-05-17" / "1.jpg", out / "2015-01-02" / "2.jpg"})
        EXPECT_EQ(ownerOf(made), user) << made;
    EXPECT_EQ(ownerOf(dir).first, 0u) << "the folder that was there stays root's";

    // Started by root on root's own behalf, nothing is given away.
    const TProgramResult own = RunProgram({"/usr/bin/env", "-u", "SUDO_UID", "-u", "SUDO_GID", "-u", "PKEXEC_UID",
                                           kCli, image, (dir / "own").string()});
    ASSERT_EQ(own.ExitStatus, 0) << own.Stderr;
    // With SUDO_UID, SUDO_GID and PKEXEC_UID removed, the picture stays root's.
    EXPECT_EQ(ownerOf(dir / "own" / "1.jpg").first, 0u);
}
