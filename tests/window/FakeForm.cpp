#include "FakeForm.h"

#include <filesystem>
#include <stdexcept>

namespace orvella::test {

namespace {

struct TDesigned {
    const char* Name;
    TControlKind Kind;
};

// The controls the rules reach, with their designed kinds.
const TDesigned kControls[] = {
    {"btnRecover", TControlKind::ckButton},         {"cbbRecoverDrive", TControlKind::ckComboBox},
    {"chkShutdown", TControlKind::ckCheckBox},      {"chkCam", TControlKind::ckCheckBox},
    {"chkApp", TControlKind::ckCheckBox},           {"grpSort", TControlKind::ckRadioGroup},
    {"pnl2", TControlKind::ckPanel},                {"lblRestoredCount", TControlKind::ckLabel},
    {"lblElapsedTime", TControlKind::ckLabel},      {"lblStatus", TControlKind::ckLabel},
    {"lblVersion", TControlKind::ckLabel},          {"pbMainProgress", TControlKind::ckProgressBar},
    {"sbMain", TControlKind::ckStatusBar},          {"tmrElapsedTimeTicker", TControlKind::ckTimer},
    {"Label9", TControlKind::ckLabel},
};

}  // namespace

TFakeForm::TFakeForm(std::string settingsFile, std::vector<std::string> imageFiles)
    : TMainWindow(std::move(imageFiles)), settingsFile_(std::move(settingsFile)) {
    for (const TDesigned& d : kControls) controls_[d.Name] = std::make_unique<TFakeControl>(d.Name, d.Kind);
    Fake("btnRecover").caption = "Find my Pictures";
    Fake("btnRecover").enabled = false;
    Fake("grpSort").items = {"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"};
    Fake("grpSort").itemIndex = 2;
    Fake("pnl2").visible = false;
    Fake("tmrElapsedTimeTicker").enabled = false;
    Fake("lblVersion").caption = "Version";
    Fake("sbMain").caption = "Ready!";
    ProgramFolderPath = std::filesystem::path(settingsFile_).parent_path().string() + "/";
    TThread::SetMainThreadDispatcher(&mainThread_);
    CloseWaitTime = std::chrono::milliseconds(5000);
}

TFakeForm::~TFakeForm() {
    // A worker still alive must not call into a form that is gone.
    PumpUntil([this] { return !WorkerAlive(); });
    TThread::SetMainThreadDispatcher(nullptr);
}

IControl& TFakeForm::Control(const std::string& name) { return Fake(name); }

TFakeControl& TFakeForm::Fake(const std::string& name) {
    const auto found = controls_.find(name);
    if (found == controls_.end()) throw std::logic_error("no control " + name);
    return *found->second;
}

bool TFakeForm::PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        mainThread_.RunPending(std::chrono::milliseconds(10));
    }
    return true;
}

void TFakeForm::ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) mainThread_.RunPending(std::chrono::milliseconds(10));
}

std::optional<std::string> TFakeForm::BrowseForFolder(const std::string& prompt) {
    FolderPrompts.push_back(prompt);
    if (FolderAnswers.empty()) return std::nullopt;
    auto answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

std::optional<std::string> TFakeForm::BrowseForImageFile(const std::string&) {
    if (ImageFileAnswers.empty()) return std::nullopt;
    auto answer = ImageFileAnswers.front();
    ImageFileAnswers.pop_front();
    return answer;
}

bool TFakeForm::MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) {
    MessageBoxes.push_back({text, caption, buttons, std::this_thread::get_id()});
    if (MessageBoxAnswers.empty()) return true;
    const bool answer = MessageBoxAnswers.front();
    MessageBoxAnswers.pop_front();
    return answer;
}

TApFileVersionInformation TFakeForm::ReadOwnVersion() const {
    TApFileVersionInformation info;
    info.FileVersion = "1.5.0.16";
    return info;
}

TRecoveryThread* TFakeForm::CreateRecoveryThread() {
    ++WorkersCreated;
    TRecoveryThread* worker = WorkerFactory ? WorkerFactory(*this) : TMainWindow::CreateRecoveryThread();
    worker->OpenFolderWhenDone = false;  // no file manager in a test
    worker->FreeOnTerminate = true;
    return worker;
}

TUpdaterThread* TFakeForm::CreateUpdaterThread() {
    return UpdaterFactory ? UpdaterFactory(*this) : TMainWindow::CreateUpdaterThread();
}

bool TFakeForm::FolderIsOnScannedDrive(const std::string& folder, const TDriveEntry&) {
    for (const std::string& refused : FoldersOnDrive)
        if (folder == refused) return true;
    return false;
}

}  // namespace orvella::test
