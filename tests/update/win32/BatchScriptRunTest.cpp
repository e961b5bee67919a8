// updater.bat as the command interpreter runs it, started the way the
// updater starts it: hidden, through the shell, in a folder with a blank.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/Shell.h"
#include "update/UpdateScript.h"

using namespace orvella;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TUpdateEntry Entry(const std::string& section, const std::string& name, int run) {
    TUpdateEntry entry;
    entry.Section = section;
    entry.LocalName = name;
    entry.Run = run;
    return entry;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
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
        WriteFile(Script(), BatchScriptText(entries, waitSeconds));
        ASSERT_TRUE(StartScriptHidden(Utf8(Script())));
    }
    bool WaitForTheScriptToEnd(std::chrono::seconds limit) {
        return WaitFor([this] { return !fs::exists(Script()); }, limit);
    }
};

}  // namespace

TEST_F(TBatchRun, InstallsEveryFileStartsTheMarkedOnesInTheFolderAndRemovesItself) {
    WriteFile(folder / "orvella.exe", "old program");
    WriteFile(folder / "orvella.exe.up", "new program");
    WriteFile(folder / "notes.txt", "old notes");
    WriteFile(folder / "notes.txt.up", "new notes");
    WriteFile(folder / "fresh.txt.up", "a file new with this update");
    // Each leaves its mark in its working folder, which must be the program's.
    WriteFile(folder / "first.bat.up", "echo ran> first-ran.txt\r\n");
    WriteFile(folder / "second.bat.up", "echo ran> second-ran.txt\r\n");
    WriteFile(folder / "quiet.bat.up", "echo ran> quiet-ran.txt\r\n");

    Start({Entry("file01", "orvella.exe", 0), Entry("file02", "notes.txt", 0), Entry("file03", "fresh.txt", 0),
           Entry("file04", "first.bat", 1), Entry("file05", "quiet.bat", 2), Entry("file10", "second.bat", 1)},
          60);
    ASSERT_TRUE(WaitForTheScriptToEnd(60s));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "first-ran.txt") && fs::exists(folder / "second-ran.txt"); },
                        30s));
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
    WriteFile(folder / "orvella.exe", "old program");
    WriteFile(folder / "orvella.exe.up", "new program");
    // An open file without delete sharing cannot be deleted, as a running program's file.
    auto running = std::make_unique<std::ifstream>(folder / "orvella.exe", std::ios::binary);
    ASSERT_TRUE(running->is_open());

    Start({Entry("file01", "orvella.exe", 0)}, 60);
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::exists(Script()));
    EXPECT_TRUE(fs::exists(folder / "orvella.exe.up"));

    running.reset();  // the program ends
    ASSERT_TRUE(WaitForTheScriptToEnd(30s));
    EXPECT_EQ(ReadAll(folder / "orvella.exe"), "new program");
    EXPECT_FALSE(fs::exists(folder / "orvella.exe.up"));
}

TEST_F(TBatchRun, AProgramThatNeverEndsStopsTheInstallationAfterTheBound) {
    WriteFile(folder / "orvella.exe", "old program");
    WriteFile(folder / "orvella.exe.up", "new program");
    WriteFile(folder / "notes.txt", "old notes");
    WriteFile(folder / "notes.txt.up", "new notes");
    WriteFile(folder / "hook.bat.up", "echo ran> hook-ran.txt\r\n");
    std::ifstream running(folder / "orvella.exe", std::ios::binary);
    ASSERT_TRUE(running.is_open());

    Start({Entry("file01", "orvella.exe", 0), Entry("file02", "notes.txt", 0), Entry("file03", "hook.bat", 1)}, 2);
    ASSERT_TRUE(WaitForTheScriptToEnd(40s));
    std::this_thread::sleep_for(1s);

    EXPECT_EQ(ReadAll(folder / "orvella.exe"), "old program");
    EXPECT_EQ(ReadAll(folder / "notes.txt"), "old notes");
    EXPECT_TRUE(fs::exists(folder / "orvella.exe.up"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt.up"));
    EXPECT_FALSE(fs::exists(folder / "hook-ran.txt"));
}
