#pragma once
// TfrmMain with its settings in a test folder, an empty drive table, a folder
// picker that answers what the test says, workers that open no file manager,
// and an update check only where the test asks for one.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "app/uMainForm.h"
#include "versioninfo/ApFileVersionInformation.h"

namespace orvella::test {

class TTestForm : public TfrmMain {
public:
    TTestForm(const std::filesystem::path& folder, std::vector<std::string> imageFiles = {})
        : TfrmMain(std::move(imageFiles)), folder_(folder) {
        std::filesystem::create_directories(folder / "sys");
        DriveTableRoots.SysClassBlock = (folder / "sys").string();
        DriveTableRoots.DevFolder = (folder / "dev").string();
        DriveTableRoots.DiskByLabel = (folder / "by-label").string();
    }
    std::optional<std::string> FolderAnswer;
    // The build's update server as the test sets it; empty: no update check.
    TUpdateSource UpdateSource;
    int QuitCalls = 0;

protected:
    std::string SettingsFileName() const override { return (folder_ / "settings.ini").string(); }
    std::string DumpFileName() const override { return (folder_ / "dump.ini").string(); }
    std::string ProgramFolderName() const override { return folder_.string() + "/"; }
    TUpdateSource BuiltInUpdateSource() const override { return UpdateSource; }
    void Quit() override {
        ++QuitCalls;
        TfrmMain::Quit();
    }
    std::optional<std::string> BrowseForFolder(const std::string&) override { return FolderAnswer; }
    // No box may wait for a click in a test: each is recorded and answered.
    bool MessageBox(const std::string& text, const std::string&, TMessageButtons) override {
        Messages.push_back(text);
        return MessageBoxAnswer;
    }
    std::vector<std::string> Messages;
    bool MessageBoxAnswer = false;  // true: OK
    // The end summaries, answered with Close; a power-off count is cancelled.
    TSummaryChoice ShowScanSummary(const TScanSummary& summary) override {
        Summaries.push_back(summary);
        return TSummaryChoice::scClose;
    }
    bool CountDown(const std::string&, const std::function<std::string(int)>&, int, const std::string&) override {
        return false;
    }
    std::vector<TScanSummary> Summaries;
    // The window's own file, where the test program would read its own.
    TApFileVersionInformation ReadOwnVersion() const override {
        return ReadVersionInformation(std::string(ORVELLA_BUILD_DIR) + "/orvella", {"Last Compile"});
    }
    // The desktop's viewer is not started from a test.
    void OpenAddress(const std::string& address) override { OpenedAddresses.push_back(address); }

public:
    std::vector<std::string> OpenedAddresses;

protected:
    std::unique_ptr<TRecoveryThread> CreateRecoveryThread(TScanRequest request) override {
        request.OpenFolderWhenDone = false;
        return TfrmMain::CreateRecoveryThread(std::move(request));
    }

private:
    std::filesystem::path folder_;
};

// Handles events until done() or ten seconds have passed.
inline bool ProcessUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace orvella::test
