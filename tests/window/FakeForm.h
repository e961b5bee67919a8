#pragma once
// A form without a toolkit: the window's controls as records, scripted
// answers for the folder picker and the message box, and a clock the test
// sets. The main thread is the test's own, reached through a queue it pumps.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/MainThreadQueue.h"
#include "window/MainWindow.h"

namespace orvella::test {

struct TFakeControl : IControl {
    TFakeControl(std::string name, TControlKind kind) : name(std::move(name)), kind(kind) {}
    std::string Name() const override { return name; }
    TControlKind Kind() const override { return kind; }
    std::string Caption() const override { return caption; }
    void SetCaption(const std::string& text) override { caption = text; }
    std::string Hint() const override { return hint; }
    void SetHint(const std::string& text) override { hint = text; }
    std::vector<std::string> Items() const override { return items; }
    void SetItems(const std::vector<std::string>& texts) override { items = texts; }
    void SetItemIcons(const std::vector<std::string>& names) override { icons = names; }
    int ItemIndex() const override { return itemIndex; }
    void SetItemIndex(int index) override { itemIndex = index; }
    bool Checked() const override { return checked; }
    void SetChecked(bool value) override { checked = value; }
    int Position() const override { return position; }
    void SetPosition(int value) override { position = value; }
    bool Enabled() const override { return enabled; }
    void SetEnabled(bool value) override { enabled = value; }
    bool Visible() const override { return visible; }
    void SetVisible(bool value) override { visible = value; }
    int Width() const override { return width; }
    void SetWidth(int value) override { width = value; }
    std::vector<IControl*> Children() const override { return children; }

    std::string name;
    TControlKind kind;
    std::string caption, hint;
    std::vector<std::string> items, icons;
    std::vector<IControl*> children;
    int itemIndex = -1, position = 0, width = 0;
    bool checked = false, enabled = true, visible = true;
};

struct TMessageBoxCall {
    std::string Text, Caption;
    TMessageButtons Buttons;
    std::thread::id Thread;
};

class TFakeForm : public TMainWindow {
public:
    explicit TFakeForm(std::string settingsFile, std::vector<std::string> imageFiles = {});
    ~TFakeForm() override;

    IControl& Control(const std::string& name) override;
    TFakeControl& Fake(const std::string& name);

    // Runs queued worker calls until done() or limit has passed.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Scripted answers, taken from the front.
    std::deque<std::optional<std::string>> FolderAnswers;
    std::deque<std::optional<std::string>> ImageFileAnswers;
    std::deque<bool> MessageBoxAnswers;
    // The end summaries shown, and the buttons the test presses in them (Close when none is left).
    std::vector<TScanSummary> Summaries;
    std::deque<TSummaryChoice> SummaryAnswers;
    // The power-off countdowns shown: their caption and the text at 60, 1 and
    // 0 seconds; each answers from the front (cancelled when none is left).
    std::vector<std::vector<std::string>> CountDowns;
    std::deque<bool> CountDownAnswers;
    std::vector<std::string> OpenedFolders;
    int PowerOffs = 0;
    std::vector<TMessageBoxCall> MessageBoxes;
    std::vector<std::string> FolderPrompts;
    std::vector<std::string> Errors;
    std::vector<std::string> FoldersOnDrive;  // folders the same-drive rule refuses
    bool RealDriveJudge = false;              // the platform's rule instead of FoldersOnDrive
    // Drives whose open is refused for want of rights; with RealOpenCheck
    // the drives are really opened instead.
    std::vector<std::string> UnreadableDrives;
    bool RealOpenCheck = false;
    int OpenChecks = 0;
    std::string UserSettingsFile;             // where settings go while their drive is scanned
    std::function<std::unique_ptr<TRecoveryThread>(IRecoveryWindow&, TScanRequest)> WorkerFactory;
    int WorkersCreated = 0;
    // The build's update server as the test sets it; empty: no update check.
    TUpdateSource UpdateSource;
    std::function<TUpdaterThread*(IUpdateWindow&)> UpdaterFactory;
    std::string ProgramFolderPath;
    int QuitCalls = 0;
    double Clock = 100000;
    TSystemLanguage System;                     // the user's language; none by default
    std::vector<std::string> MissingPacks;      // identifiers whose pack cannot be had
    std::vector<std::string> InstalledFonts;
    int FontPoints = 0;
    std::string DumpFile;
    bool StartupThreadStarted = false;
    // Whether StartupThreadStart runs the real start-up worker.
    bool RunStartupThread = false;
    // Whether the window follows the machine's real devices: off, so that
    // loop devices of tests running beside this one leave its list alone.
    bool WatchDevices = false;
    // The strip of saved pictures as the form would draw it, newest first.
    std::deque<TThumbnailItem> Strip;
    std::string StripNotShown, StripHint;
    int StripClears = 0;
    std::vector<std::string> OpenedAddresses;
    int HeaderBandFocused = 0;
    int SelectorHeight = 0;
    std::string Typeface;

protected:
    std::optional<std::string> BrowseForFolder(const std::string& prompt) override;
    std::optional<std::string> BrowseForImageFile(const std::string& prompt) override;
    bool MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) override;
    TSummaryChoice ShowScanSummary(const TScanSummary& summary) override;
    bool CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                   const std::string& cancelCaption) override;
    void OpenFolder(const std::string& folder) override { OpenedFolders.push_back(folder); }
    void PowerOff() override { ++PowerOffs; }
    bool FontInstalled(const std::string& family) override;
    void ApplyTypeface(const std::string& family) override { Typeface = family; }
    void SetFontPoints(int points) override { FontPoints = points; }
    int TextWidth(const std::string& text) override { return 8 * static_cast<int>(text.size()); }
    void PlaceProgressBarInStatusBar() override {}
    void ShowApplicationIcon() override {}
    void StartupThreadStart() override {
        StartupThreadStarted = true;
        if (RunStartupThread) TMainWindow::StartupThreadStart();
    }
    void StartDeviceWatch() override {
        if (WatchDevices) TMainWindow::StartDeviceWatch();
    }
    void FocusHeaderBand() override { ++HeaderBandFocused; }
    // Every letter 10 pixels high, as TextWidth makes each 8 wide.
    int SelectorTextHeight(const std::string&) override { return 10; }
    void SetSelectorHeight(int height) override { SelectorHeight = height; }
    void ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    void Quit() override { ++QuitCalls; }
    void ClearThumbnails() override {
        Strip.clear();
        ++StripClears;
    }
    void AddNewestThumbnail(const TThumbnailItem& item) override { Strip.push_front(item); }
    void RemoveOldestThumbnail() override { Strip.pop_back(); }
    void ShowThumbnailTexts(const std::string& notShown, const std::string& hint) override {
        StripNotShown = notShown;
        StripHint = hint;
    }
    void OpenAddress(const std::string& address) override { OpenedAddresses.push_back(address); }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    double Now() const override { return Clock; }
    TSystemLanguage SystemLanguage() const override { return System; }
    TMemIniFile OpenPack(const std::string& identifier) const override;
    std::string DumpFileName() const override { return DumpFile; }
    std::string SettingsFileName() const override { return settingsFile_; }
    std::string UserSettingsFileName() const override { return UserSettingsFile; }
    TApFileVersionInformation ReadOwnVersion() const override;
    std::unique_ptr<TRecoveryThread> CreateRecoveryThread(TScanRequest request) override;
    std::string RoadOntoScannedDrive(const std::string& folder, const TDriveEntry& drive) override;
    std::optional<TScanOutcome> OpenProblem(const TDriveEntry& drive) override;
    TUpdateSource BuiltInUpdateSource() const override { return UpdateSource; }
    TUpdaterThread* CreateUpdaterThread() override;
    std::string ProgramFolderName() const override { return ProgramFolderPath; }

private:
    std::string settingsFile_;
    std::map<std::string, std::unique_ptr<TFakeControl>> controls_;
    TMainThreadQueue mainThread_;
};

}  // namespace orvella::test
