#pragma once
// TfrmMain, never shown, with its settings in a test folder, a folder picker
// and message box that answer what the test says, no update check, and
// workers that open no folder in the shell.

#include <windows.h>
#undef MessageBox

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "winapp/uMainForm.h"

namespace orvella::test {

class TWinTestForm : public TfrmMain {
public:
    TWinTestForm(const std::filesystem::path& folder, std::vector<std::string> imageFiles = {})
        : TfrmMain(std::move(imageFiles)), folder_(folder) {
        std::filesystem::create_directories(folder);
        QuitOnClose = false;
    }
    std::optional<std::string> FolderAnswer;
    std::vector<std::string> Messages;
    std::vector<std::string> Errors;

    // Sends what a control sends its parent when the user works it.
    void Notify(const std::string& name, UINT code) {
        HWND control = ControlHandle(name);
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                     reinterpret_cast<LPARAM>(control));
    }
    bool MessageBoxAnswer = false;  // every box's answer; true: OK
    // The strip as a scan fills it.
    using TfrmMain::AddNewestThumbnail;
    using TfrmMain::ClearThumbnails;

    // A click as the mouse gives it.
    static void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }
    void Click(const std::string& name) { Click(ControlHandle(name)); }
    // The window rectangle of a control in its parent window's client area.
    RECT Place(const std::string& name) {
        RECT place{};
        HWND control = ControlHandle(name);
        GetWindowRect(control, &place);
        MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
        return place;
    }

protected:
    std::string SettingsFileName() const override { return (folder_ / "settings.ini").string(); }
    std::string DumpFileName() const override { return (folder_ / "dump.ini").string(); }
    std::string ProgramFolderName() const override { return folder_.string() + "\\"; }
    TUpdateSource BuiltInUpdateSource() const override { return {}; }
    std::optional<std::string> BrowseForFolder(const std::string&) override { return FolderAnswer; }
    bool MessageBox(const std::string& text, const std::string&, TMessageButtons) override {
        Messages.push_back(text);
        return MessageBoxAnswer;
    }
    // The end summaries, answered with Close; a power-off count is cancelled.
    TSummaryChoice ShowScanSummary(const TScanSummary& summary) override {
        Summaries.push_back(summary);
        return TSummaryChoice::scClose;
    }
    bool CountDown(const std::string&, const std::function<std::string(int)>&, int, const std::string&) override {
        return false;
    }

public:
    std::vector<TScanSummary> Summaries;

protected:
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::unique_ptr<TRecoveryThread> CreateRecoveryThread(TScanRequest request) override {
        request.OpenFolderWhenDone = false;
        return TfrmMain::CreateRecoveryThread(std::move(request));
    }

private:
    std::filesystem::path folder_;
};

// Handles the thread's messages until done() or twenty seconds have passed.
inline bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG message;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace orvella::test
