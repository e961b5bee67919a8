/*
 * Tests the installation scripts the updater writes: the batch text is compared byte for byte,
 * while the shell text is written into a scratch program folder and run with /bin/sh. Each shell
 * test stages new files as name.up beside the old ones, gives the script a process id to wait for
 * and a wait limit, and checks what was replaced, which files got the execute bit, what was
 * started, and that the script deleted itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ScriptEntry.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/WaitUntil.h"
#include "update/UpdateScript.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes, bool executable = false) {
    WriteAll(path, bytes);
    // Sets the mode explicitly, so the results do not hang on the umask.
    fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

bool IsExecutable(const fs::path& path) { return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none; }

// A program folder with a blank in its name, removed after the test.
struct TScriptFolder : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        folder = FreshTestFolder("orvella script");
    }
    void TearDown() override { fs::remove_all(folder); }
    // With a trailing slash, as the script text takes the folder; the quoting test builds it the
    // same way.
    std::string Folder() const { return folder.string() + "/"; }

    TProgramResult RunScript(const std::vector<TUpdateEntry>& entries, uint32_t pid, int waitSeconds) {
        const fs::path script = folder / "updater.sh";
        WriteFile(script, ShellScriptText(Folder(), entries, pid, waitSeconds));
        return RunProgram({"/bin/sh", script.string()});
    }
};

// The pid of a process that has ended and been reaped.
uint32_t EndedProcessId() {
    // /bin/true ends at once; once WaitProgram has reaped it, its pid names no running process
    // unless the system hands it out again.
    const TRunningProgram program = StartProgram({"/bin/true"});
    WaitProgram(program);
    return static_cast<uint32_t>(program.Pid);
}

}  // namespace

// The folder is the script's own (%~dp0), which the interpreter holds in
// full Unicode; only the names pass through the ANSI code page.
TEST(UpdateScript, BatchTextByteForByte) {
    // The second name's two UTF-8 bytes are expected as one byte in the batch text, while the
    // folder stays the %~dp0 reference.
    const std::vector<TUpdateEntry> entries = {
        ScriptEntry("file01", "orvella.exe", 1), ScriptEntry("file02", "Liesmich-\xC3\xA4.txt", 0),
        ScriptEntry("file03", "hook.bat", 1), ScriptEntry("file04", "extra.dll", 2)};
    // Per entry: delete the old file; while it still exists, call the wait routine and retry; then
    // rename name.up over it. Only the run=1 entries, file01 and file03, get start lines, in list
    // order, after all renames. :orvellawait counts tries and pauses with two pings; past the
    // limit, 60 by default, :orvellagiveup deletes the script and exits.
    const std::string expected =
        ":file01\r\n"
        "del \"%~dp0orvella.exe\"\r\n"
        "if exist \"%~dp0orvella.exe\" call :orvellawait\r\n"
        "if exist \"%~dp0orvella.exe\" goto file01\r\n"
        "ren \"%~dp0orvella.exe.up\" \"orvella.exe\"\r\n"
        ":file02\r\n"
        "del \"%~dp0Liesmich-\xE4.txt\"\r\n"
        "if exist \"%~dp0Liesmich-\xE4.txt\" call :orvellawait\r\n"
        "if exist \"%~dp0Liesmich-\xE4.txt\" goto file02\r\n"
        "ren \"%~dp0Liesmich-\xE4.txt.up\" \"Liesmich-\xE4.txt\"\r\n"
        ":file03\r\n"
        "del \"%~dp0hook.bat\"\r\n"
        "if exist \"%~dp0hook.bat\" call :orvellawait\r\n"
        "if exist \"%~dp0hook.bat\" goto file03\r\n"
        "ren \"%~dp0hook.bat.up\" \"hook.bat\"\r\n"
        ":file04\r\n"
        "del \"%~dp0extra.dll\"\r\n"
        "if exist \"%~dp0extra.dll\" call :orvellawait\r\n"
        "if exist \"%~dp0extra.dll\" goto file04\r\n"
        "ren \"%~dp0extra.dll.up\" \"extra.dll\"\r\n"
        "start \"\" /D \"%~dp0.\" \"%~dp0orvella.exe\"\r\n"
        "start \"\" /D \"%~dp0.\" \"%~dp0hook.bat\"\r\n"
        "del \"%~dp0updater.bat\"\r\n"
        "exit /b\r\n"
        ":orvellawait\r\n"
        "set /a orvellatries+=1\r\n"
        "if %orvellatries% gtr 60 goto orvellagiveup\r\n"
        "ping -n 2 127.0.0.1 >nul\r\n"
        "goto :eof\r\n"
        ":orvellagiveup\r\n"
        "del \"%~dp0updater.bat\"\r\n"
        "exit\r\n";
    EXPECT_EQ(BatchScriptText(entries), expected);
    // A second argument sets the try limit.
    EXPECT_NE(BatchScriptText(entries, 5).find("if %orvellatries% gtr 5 goto orvellagiveup\r\n"), std::string::npos);
}

// orvella keeps its execute bit because the old file had one, hook.sh with run=1 gets it and runs
// from the folder, and tool.sh with run=2 is installed but neither made executable nor started.
TEST_F(TScriptFolder, ShellScriptInstallsRunsAndRemovesItself) {
    WriteFile(folder / "orvella", "old program", true);
    WriteFile(folder / "orvella.up", "new program");
    WriteFile(folder / "data.bin", "old data");
    WriteFile(folder / "data.bin.up", "new data");
    WriteFile(folder / "hook.sh.up", "#!/bin/sh\npwd > .hook-ran && mv .hook-ran hook-ran.txt\n");
    WriteFile(folder / "tool.sh.up", "#!/bin/sh\ntouch tool-ran.txt\n");
    const std::vector<TUpdateEntry> entries = {ScriptEntry("file01", "orvella", 0), ScriptEntry("file02", "data.bin", 0),
                                               ScriptEntry("file03", "hook.sh", 1), ScriptEntry("file04", "tool.sh", 2)};

    // An ended process lets the script go on at once; 60 is the wait limit.
    const TProgramResult run = RunScript(entries, EndedProcessId(), 60);
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;

    EXPECT_EQ(ReadAll(folder / "orvella"), "new program");
    EXPECT_TRUE(IsExecutable(folder / "orvella")) << "the old file could run, so can the new one";
    EXPECT_EQ(ReadAll(folder / "data.bin"), "new data");
    EXPECT_FALSE(IsExecutable(folder / "data.bin"));
    EXPECT_TRUE(IsExecutable(folder / "hook.sh")) << "a file to start gets the run bit";
    EXPECT_FALSE(IsExecutable(folder / "tool.sh")) << "run=2 is not a file to start";
    EXPECT_FALSE(fs::exists(folder / "updater.sh"));
    for (const char* up : {"orvella.up", "data.bin.up", "hook.sh.up", "tool.sh.up"}) EXPECT_FALSE(fs::exists(folder / up)) << up;

    // The marked file runs in the background; it names its file only once
    // the line is in it, so the file's being there means its whole content.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(folder / "hook-ran.txt"); })) << "the marked file did not run";
    EXPECT_EQ(ReadAll(folder / "hook-ran.txt"), folder.string() + "\n") << "started in the program's folder";
    EXPECT_FALSE(fs::exists(folder / "tool-ran.txt"));
}

// With a one-second limit and a live process, the script must exit non-zero, keep every old file
// and every .up, start nothing, and still delete itself.
TEST_F(TScriptFolder, ShellScriptGivesUpWhenTheProgramDoesNotEnd) {
    WriteFile(folder / "orvella", "old program", true);
    WriteFile(folder / "orvella.up", "new program");
    WriteFile(folder / "hook.sh.up", "#!/bin/sh\ntouch hook-ran.txt\n");
    const TRunningProgram program = StartProgram({"/bin/sleep", "30"});

    const TProgramResult run =
        RunScript({ScriptEntry("file01", "orvella", 0), ScriptEntry("file02", "hook.sh", 1)},
                  static_cast<uint32_t>(program.Pid), 1);
    // Killed only after the script has returned, so the process outlived the whole wait;
    // WaitProgram then reaps it.
    kill(program.Pid, SIGKILL);
    WaitProgram(program);

    EXPECT_NE(run.ExitStatus, 0);
    EXPECT_EQ(ReadAll(folder / "orvella"), "old program");
    EXPECT_TRUE(fs::exists(folder / "orvella.up")) << "left in place";
    EXPECT_TRUE(fs::exists(folder / "hook.sh.up"));
    EXPECT_FALSE(fs::exists(folder / "hook.sh"));
    EXPECT_FALSE(fs::exists(folder / "hook-ran.txt"));
    EXPECT_FALSE(fs::exists(folder / "updater.sh"));
}

TEST_F(TScriptFolder, ShellScriptQuotesAFolderWithQuotesAndDollars) {
    // A single quote, $HOME and backticks in the folder name would break or expand under any
    // unquoted or double-quoted use; the script must still install and remove itself.
    const fs::path odd = folder / "it's $HOME `x`";
    fs::create_directories(odd);
    WriteFile(odd / "orvella.up", "new");
    const std::string script = ShellScriptText(odd.string() + "/", {ScriptEntry("file01", "orvella", 0)}, EndedProcessId());
    WriteFile(odd / "updater.sh", script);
    const TProgramResult run = RunProgram({"/bin/sh", (odd / "updater.sh").string()});
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(ReadAll(odd / "orvella"), "new");
    EXPECT_FALSE(fs::exists(odd / "updater.sh"));
}
