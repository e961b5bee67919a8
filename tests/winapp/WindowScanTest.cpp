// A whole scan clicked through the native form, against orvella-cli.exe on
// the same source: an image item, and (where the caller maps one) a drive
// letter that wine maps to the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "WinTestForm.h"
#include "platform/win32/WideText.h"
#include "base/SystemFile.h"
#include "support/FileContents.h"
#include "support/FolderDigest.h"
#include "support/RunProgram.h"
#include "support/ScatteredCard.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// A path the build gave in its own system's form, as this system names it
// (under wine a Linux path becomes a drive path).
std::wstring SystemPath(const std::string& path) {
    using TDosName = wchar_t*(CDECL*)(const char*);
    if (!path.empty() && path[0] == '/')
        if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
            if (auto dosName = reinterpret_cast<TDosName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name"))))
                if (wchar_t* name = dosName(path.c_str())) {
                    std::wstring converted = name;
                    HeapFree(GetProcessHeap(), 0, name);
                    return converted;
                }
    return WideFromUtf8(path);
}

struct WinWindowScan : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_winscan");
        image = dir / "card.img";
        WriteAll(image, ScatteredCard(fs::path(SystemPath(ORVELLA_TEST_DATA)) / "card"));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Scans the drive item that pick selects, sorted by month, clicked as a user clicks.
    TFolderDigest ScanThroughTheWindow(TWinTestForm& form, const fs::path& out, const std::function<bool()>& pick) {
        form.FormCreate();
        EXPECT_TRUE(PumpUntil([&] { return form.Control("btnRecover").Enabled(); }));
        if (!pick()) return {};
        form.Notify("cbbRecoverDrive", CBN_SELENDOK);
        TWinTestForm::Click(static_cast<TWin32Control&>(form.Control("grpSort")).RadioButtons.at(2));
        fs::create_directories(out);
        form.FolderAnswer = out.string();
        form.Click("btnRecover");
        EXPECT_TRUE(form.Messages.empty()) << form.Messages.front();
        EXPECT_EQ(form.Control("btnRecover").Caption(), "Cancel");
        EXPECT_TRUE(form.Control("pnl2").Visible());
        EXPECT_TRUE(PumpUntil([&] { return !form.WorkerAlive(); }));
        EXPECT_EQ(form.Control("lblStatus").Caption(), " Recovery completed ");
        EXPECT_EQ(form.Control("pbMainProgress").Position(), 100);
        EXPECT_EQ(form.Control("btnRecover").Caption(), "Find my Pictures");
        const TFolderDigest tree = DigestFolder(out);
        EXPECT_EQ(form.Control("lblRestoredCount").Caption(), std::to_string(tree.size()) + " ");
        SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
        return tree;
    }

    TFolderDigest ScanWithTheCli(const std::wstring& source, const fs::path& out) {
        const TProgramResult r = RunProgram({Utf8FromWide(SystemPath(ORVELLA_CLI_PATH)), "--quiet", "--sort=month",
                                             Utf8FromWide(source), Utf8FromPath(out)});
        EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
        return DigestFolder(out);
    }

    // Selects the item whose caption holds text; answers whether there was one.
    static bool SelectItem(TWinTestForm& form, const std::string& text) {
        IControl& combo = form.Control("cbbRecoverDrive");
        const std::vector<std::string> items = combo.Items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].find(text) != std::string::npos) {
                combo.SetItemIndex(static_cast<int>(i));
                return true;
            }
        ADD_FAILURE() << "no item with " << text;
        return false;
    }

    fs::path dir, image;
};

}  // namespace

TEST_F(WinWindowScan, AnImageItemGivesWhatTheCommandLineGives) {
    TWinTestForm form(dir / "form", {image.string()});
    const TFolderDigest fromWindow =
        ScanThroughTheWindow(form, dir / "window", [&] { return SelectItem(form, "card.img"); });
    const TFolderDigest fromCli = ScanWithTheCli(image.wstring(), dir / "cli");
    EXPECT_GE(fromWindow.size(), 10u);
    EXPECT_EQ(fromWindow, fromCli);
    EXPECT_TRUE(std::any_of(fromWindow.begin(), fromWindow.end(),
                            [](const auto& file) { return file.first.starts_with("Unknown Date/"); }));
}

// ORVELLA_TEST_MAPPED_DRIVE (such as X:) names a drive that wine maps to the
// image ORVELLA_TEST_MAPPED_IMAGE (a dosdevices link made by the caller).
TEST_F(WinWindowScan, AMappedDriveLetterGivesWhatTheImageGives) {
    const char* letter = std::getenv("ORVELLA_TEST_MAPPED_DRIVE");
    const char* mapped = std::getenv("ORVELLA_TEST_MAPPED_IMAGE");
    if (letter == nullptr || mapped == nullptr) GTEST_SKIP() << "no drive letter mapped to an image";
    TWinTestForm form(dir / "form");
    const TFolderDigest fromDrive =
        ScanThroughTheWindow(form, dir / "drive", [&] { return SelectItem(form, std::string("[") + letter + "]"); });
    EXPECT_GE(fromDrive.size(), 1u);
    EXPECT_EQ(fromDrive, ScanWithTheCli(SystemPath(mapped), dir / "cli"));
}

// Cancel through the window: the button is back in its start role at once,
// the worker stops at its next look and reports the abort on the main thread.
TEST_F(WinWindowScan, CancelStopsTheScanAndGivesTheButtonBack) {
    TWinTestForm form(dir / "form", {image.string()});
    form.FormCreate();
    ASSERT_TRUE(PumpUntil([&] { return form.Control("btnRecover").Enabled(); }));
    ASSERT_TRUE(SelectItem(form, "card.img"));
    fs::create_directories(dir / "out");
    form.FolderAnswer = (dir / "out").string();
    form.Click("btnRecover");
    ASSERT_EQ(form.Control("btnRecover").Caption(), "Cancel");
    // The worker's start report waits for this thread, so the cancel comes first.
    form.MessageBoxAnswer = true;  // yes, stop the search
    form.Click("btnRecover");
    ASSERT_EQ(form.Messages.size(), 1u);
    EXPECT_EQ(form.Messages[0], "Stop the search? Pictures found so far are kept.");
    EXPECT_EQ(form.Control("btnRecover").Caption(), "Find my Pictures");
    EXPECT_EQ(form.Control("lblStatus").Caption(), " Aborting recovery operation... ");
    ASSERT_TRUE(PumpUntil([&] { return !form.WorkerAlive(); }));
    EXPECT_EQ(form.Control("lblStatus").Caption(), " Operation aborted. ");
    EXPECT_EQ(form.Control("sbMain").Caption(), "Operation aborted.");
    EXPECT_FALSE(form.Control("tmrElapsedTimeTicker").Enabled());
    EXPECT_TRUE(form.Control("btnRecover").Enabled());
    EXPECT_TRUE(DigestFolder(dir / "out").empty());
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
}
