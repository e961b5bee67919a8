// orvella-screenshots.exe LANGUAGE TAB [SECONDS]: the window as a first start
// in LANGUAGE (an identifier such as GERMAN) shows it, on page TAB (0 Recover,
// 1 Settings, 2 About; "list" shows the Recover page with the language
// selector open, "drives" with the drive list open once it has arrived,
// "scan" as a running scan shows it, staged through the calls a worker makes;
// "summary" with the summary of a completed scan over it),
// with its settings in a folder of its own. It stays on
// screen for SECONDS (default 30) or until it is closed, so that a picture
// can be taken of it.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <vector>
#include <string>

#include "i18n/TranslateText.h"
#include "recovery/ScanOutcome.h"
#include "window/ScanWording.h"
#include "window/TimeRemaining.h"
#include "winapp/uMainForm.h"

using namespace orvella;

namespace {

HWND g_driveList = nullptr;
class TScreenshotForm;
TScreenshotForm* g_form = nullptr;

class TScreenshotForm : public TfrmMain {
public:
    explicit TScreenshotForm(std::filesystem::path settings) : settings_(std::move(settings)) {}
    // The strip as a scan fills it; its thumbnails arrive through the message loop.
    void ShowSavedPictures(const std::vector<std::string>& pictures) {
        StartThumbnails();
        for (const std::string& picture : pictures) PictureSaved(picture);
    }
    // The summary of a completed scan of a small card, as the end of a scan shows it.
    void ShowCompletedSummary() {
        TScanOutcome outcome;
        outcome.PicturesSaved = 12;
        TScanSummary summary;
        summary.Caption = ScanSummaryCaption(outcome);
        summary.Text = ScanSummaryText(outcome, 4, "D:\\Recovered pictures");
        summary.OpenFolderButton = TranslateText("Open folder");
        summary.SearchAgainButton = TranslateText("Search again");
        summary.CloseButton = TranslateText("Close");
        ShowScanSummary(summary);
    }

protected:
    std::string SettingsFileName() const override { return settings_.string(); }

private:
    std::filesystem::path settings_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: orvella-screenshots LANGUAGE TAB|list|drives|scan|summary [SECONDS [PICTURE...]]\n");
        return 2;
    }
    const std::string language = argv[1], tab = argv[2];
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 30;
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const auto folder = std::filesystem::temp_directory_path() / ("orvella-screenshots-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.ini", std::ios::binary) << "[main]\r\nLanguage=" << language << "\r\n";

    TScreenshotForm form(folder / "settings.ini");
    form.FormCreate();
    form.ShowTab(tab == "list" || tab == "drives" || tab == "scan" || tab == "summary" ? 0 : std::atoi(tab.c_str()));
    if (tab == "scan") {
        form.Control("pnl2").SetVisible(true);
        form.Control("btnRecover").SetCaption(TranslateText("Cancel"));
        form.SetRecoveryRunning(true);
        form.SetProgress(42, 42);
        form.UpdateRecoveryStatus("Recovering...");
        form.Control("lblRestoredCount").SetCaption("128 ");
        form.Control("lblElapsedTime").SetCaption(FormatTimeRemaining(291));
        form.ShowSavedPictures(std::vector<std::string>(argv + std::min(argc, 4), argv + argc));
    }
    form.Show();
    // No tool tip over the picture, wherever the pointer happens to rest.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 63);
            if (std::wstring(name) == TOOLTIPS_CLASSW) SendMessageW(window, TTM_ACTIVATE, FALSE, 0);
            return TRUE;
        },
        0);
    if (tab == "list") SendMessageW(form.ControlHandle("cbb1"), CB_SHOWDROPDOWN, TRUE, 0);
    if (tab == "drives") {
        g_driveList = form.ControlHandle("cbbRecoverDrive");
        SetTimer(nullptr, 0, 1500, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            SendMessageW(g_driveList, CB_SHOWDROPDOWN, TRUE, 0);
        });
    }
    if (tab == "summary") {
        g_form = &form;
        SetTimer(nullptr, 0, 500, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            g_form->ShowCompletedSummary();
        });
    }
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (form.Handle() != nullptr) {
        form.QuitOnClose = false;
        SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    OleUninitialize();
    return 0;
}
