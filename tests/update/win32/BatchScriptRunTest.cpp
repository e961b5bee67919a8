// updater.bat as the command interpreter runs it, started the way the
// updater starts it: hidden, through the shell, in a folder with a blank.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Shell.h"
#include "support/FileContents.h"
#include "support/WaitUntil.h"
#include "update/ScriptEntry.h"
#include "update/UpdateScript.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A program folder whose name has a blank, letters beyond ASCII and two of
// the interpreter's special characters, holding the old files. (Not "%":
// wine's interpreter expands it again inside %~dp0, Windows' does not.)
struct TBatchRun : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = fs::temp_directory_path() / (fs::path(u8"orvella J\u00fcrgen \u00e9t\u00e9 & ^co ") += name);
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path Script() const { return folder / "updater.bat"; }

    // Writes updater.bat as the updater does and starts it the same way.
    void Start(const std::vector<TUpdateEntry>& entries, int waitSeconds) {
        WriteAll(Script(), BatchScriptText(entries, waitSeconds));
        ASSERT_TRUE(StartScriptHidden(Utf8(Script())));
    }
    bool WaitForTheScriptToEnd(std::chrono::seconds limit) {
        return WaitUntil([this] { return !fs::exists(Script()); }, limit, 100ms);
    }
};

}  // namespace

TEST_F(TBatchRun, InstallsEveryFileStartsTheMarkedOnesInTheFolderAndRemovesItself) {
    WriteAll(folder / "orvella.exe", "old program");
    WriteAll(folder / "orvella.exe.up", "new program");
    WriteAll(folder / "notes.txt", "old notes");
    WriteAll(folder / "notes.txt.up", "new notes");
    WriteAll(folder / "fresh.txt.up", "a file new with this update");
    // Each leaves its mark in its working folder, which must be the program's.
    WriteAll(folder / "first.bat.up", "echo ran> first-ran.txt\r\n");
    WriteAll(folder / "second.bat.up", "echo ran> second-ran.txt\r\n");
    WriteAll(folder / "quiet.bat.up", "echo ran> quiet-ran.txt\r\n");

    Start({ScriptEntry("file01", "orvella.exe", 0), ScriptEntry("file02", "notes.txt", 0),
           ScriptEntry("file03", "fresh.txt", 0), ScriptEntry("file04", "first.bat", 1),
           ScriptEntry("file05", "quiet.bat", 2), ScriptEntry("file10", "second.bat", 1)},
          60);
    ASSERT_TRUE(WaitForTheScriptToEnd(60s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "first-ran.txt") && fs::exists(folder / "second-ran.txt"); },
                          30s, 100ms));
    std::this_thread::sleep_for(1s);  // the unmarked one gets its chance to show it ran wrongly

    EXPECT_EQ(ReadAll(folder / "orvella.exe"), "new program");
    EXPECT_EQ(ReadAll(folder / "notes.txt"), "new notes");
    EXPECT_EQ(ReadAll(folder / "fresh.txt"), "a file new with this update");
    EXPECT_EQ(ReadAll(folder / "quiet.bat"), "echo ran> quiet-ran.txt\r\n");
    EXPECT_FALSE(fs::exists(folder / "quiet-ran.txt"));
    for (const auto& item : fs::directory_iterator(folder))
        EXPECT_NE(item.path().extension(), ".up") << Utf8(item.path().filename());
}

TEST_F(TBatchRun, WaitsWhileTheOldProgramIsInUseAndInstallsOnceItIsFree) {
    WriteAll(folder / "orvella.exe", "old program");
    WriteAll(folder / "orvella.exe.up", "new program");
    // An open file without delete sharing cannot be deleted, as a running program's file.
    auto running = std::make_unique<std::ifstream>(folder / "orvella.exe", std::ios::binary);
    ASSERT_TRUE(running->is_open());

    Start({ScriptEntry("file01", "orvella.exe", 0)}, 60);
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::exists(Script()));
    EXPECT_TRUE(fs::exists(folder / "orvella.exe.up"));

    running.reset();  // the program ends
    ASSERT_TRUE(WaitForTheScriptToEnd(30s));
    EXPECT_EQ(ReadAll(folder / "orvella.exe"), "new program");
    EXPECT_FALSE(fs::exists(folder / "orvella.exe.up"));
}

TEST_F(TBatchRun, AProgramThatNeverEndsStopsTheInstallationAfterTheBound) {
    WriteAll(folder / "orvella.exe", "old program");
    WriteAll(folder / "orvella.exe.up", "new program");
    WriteAll(folder / "notes.txt", "old notes");
    WriteAll(folder / "notes.txt.up", "new notes");
    WriteAll(folder / "hook.bat.up", "echo ran> hook-ran.txt\r\n");
    std::ifstream running(folder / "orvella.exe", std::ios::binary);
    ASSERT_TRUE(running.is_open());

    Start({ScriptEntry("file01", "orvella.exe", 0), ScriptEntry("file02", "notes.txt", 0),
           ScriptEntry("file03", "hook.bat", 1)},
          2);
    ASSERT_TRUE(WaitForTheScriptToEnd(40s));
    std::this_thread::sleep_for(1s);

    EXPECT_EQ(ReadAll(folder / "orvella.exe"), "old program");
    EXPECT_EQ(ReadAll(folder / "notes.txt"), "old notes");
    EXPECT_TRUE(fs::exists(folder / "orvella.exe.up"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt.up"));
    EXPECT_FALSE(fs::exists(folder / "hook-ran.txt"));
}
