/*
 * Runs the main window in tests without a screen or devices. The constructor builds the designed
 * control tree as fake controls and sets their designed texts. Each dialog, message box and drive
 * check is replaced by a queue of answers that is read front first, with a fixed default once the
 * queue is empty, and by a record of what was asked. Calls that workers send to the main thread
 * wait in mainThread_ until PumpUntil or ProcessEventsUntil runs them.
 */
#include "FakeForm.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "i18n/LanguagePack.h"
#include "support/SystemErrors.h"

namespace orvella::test {

namespace {

// One designed control: its name, its kind, and the name of its parent.
struct TDesigned {
    const char* Name;
    TControlKind Kind;
    const char* Parent;  // nullptr: nobody's child
};

// The window's controls with their designed kinds, in creation order under
// their parents; the timer is nobody's child.
const TDesigned kControls[] = {
    {"frmMain", TControlKind::ckForm, nullptr},
    {"Panel1", TControlKind::ckPanel, "frmMain"},
    {"imgAppIcon", TControlKind::ckImage, "Panel1"},
    {"Label1", TControlKind::ckLabel, "Panel1"},
    {"Label13", TControlKind::ckLabel, "Panel1"},
    {"cbb1", TControlKind::ckComboBox, "Panel1"},
    {"PageControl1", TControlKind::ckPageControl, "frmMain"},
    {"TabSheet1", TControlKind::ckTabSheet, "PageControl1"},
    {"Label9", TControlKind::ckLabel, "TabSheet1"},
    {"cbbRecoverDrive", TControlKind::ckComboBox, "TabSheet1"},
    {"btnRecover", TControlKind::ckButton, "TabSheet1"},
    {"chkShutdown", TControlKind::ckCheckBox, "TabSheet1"},
    {"pnl2", TControlKind::ckPanel, "TabSheet1"},
    {"pnl4", TControlKind::ckPanel, "pnl2"},
    {"Label6", TControlKind::ckLabel, "pnl4"},
    {"Label3", TControlKind::ckLabel, "pnl4"},
    {"Label5", TControlKind::ckLabel, "pnl4"},
    {"pnl3", TControlKind::ckPanel, "pnl2"},
    {"lblRestoredCount", TControlKind::ckLabel, "pnl3"},
    {"lblElapsedTime", TControlKind::ckLabel, "pnl3"},
    {"lblStatus", TControlKind::ckLabel, "pnl3"},
    {"btn2", TControlKind::ckButton, "TabSheet1"},
    {"TabSheet2", TControlKind::ckTabSheet, "PageControl1"},
    {"GroupBox1", TControlKind::ckGroupBox, "TabSheet2"},
    {"chkCam", TControlKind::ckCheckBox, "GroupBox1"},
    {"chkApp", TControlKind::ckCheckBox, "GroupBox1"},
    {"grpSort", TControlKind::ckRadioGroup, "TabSheet2"},
    {"chkDeep", TControlKind::ckCheckBox, "TabSheet2"},
    {"chkOtherKinds", TControlKind::ckCheckBox, "TabSheet2"},
    {"TabSheet5", TControlKind::ckTabSheet, "PageControl1"},
    {"Label2", TControlKind::ckLabel, "TabSheet5"},
    {"lblVersion", TControlKind::ckLabel, "TabSheet5"},
    {"lbl3", TControlKind::ckLabel, "TabSheet5"},
    {"sbMain", TControlKind::ckStatusBar, "frmMain"},
    {"pbMainProgress", TControlKind::ckProgressBar, "frmMain"},
    {"tmrElapsedTimeTicker", TControlKind::ckTimer, nullptr},
};

}  // namespace

TFakeForm::TFakeForm(std::string settingsFile, std::vector<std::string> imageFiles)
    : TMainWindow(std::move(imageFiles)), settingsFile_(std::move(settingsFile)) {
    // A parent must come before its children in kControls, or Fake(d.Parent) throws. Children are
    // pushed in table order, so a parent's last child in the table is its last child here.
    for (const TDesigned& d : kControls) {
        controls_[d.Name] = std::make_unique<TFakeControl>(d.Name, d.Kind);
        if (d.Parent != nullptr) Fake(d.Parent).children.push_back(&Fake(d.Name));
    }
    Fake("frmMain").caption = "Orvella";
    Fake("Label13").caption = "Get lost pictures back.";
    Fake("TabSheet1").caption = "Recover";
    Fake("Label9").caption = "Select the Drive where your Pictures where lost:";
    Fake("cbbRecoverDrive").hint = "Select a drive to recover";
    Fake("btnRecover").hint = "Start recovery";
    Fake("chkShutdown").caption = "Turn off computer when finished";
    Fake("Label6").caption = "Pictures restored:";
    Fake("btnRecover").caption = "Find my Pictures";
    Fake("btnRecover").enabled = false;
    Fake("grpSort").items = {"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"};
    Fake("grpSort").itemIndex = 2;
    Fake("pnl2").visible = false;
    Fake("tmrElapsedTimeTicker").enabled = false;
    Fake("lblVersion").caption = "Version";
    Fake("sbMain").caption = "Ready!";
    // The settings file's folder with a slash added, e.g. "/tmp/t/settings.ini" gives "/tmp/t/".
    ProgramFolderPath = std::filesystem::path(settingsFile_).parent_path().string() + "/";
    // From here on, calls sent to the main thread queue in mainThread_ and run only while this
    // form pumps; the destructor unregisters it.
    TThread::SetMainThreadDispatcher(&mainThread_);
    CloseWaitTime = std::chrono::milliseconds(5000);
}

TFakeForm::~TFakeForm() {
    // A worker still alive must not call into a form that is gone.
    PumpUntil([this] { return !WorkerAlive() && !DriveListingUnderWay(); });
    StopThumbnails();
    TThread::SetMainThreadDispatcher(nullptr);
}

IControl& TFakeForm::Control(const std::string& name) { return Fake(name); }

bool TFakeForm::FontInstalled(const std::string& family) {
    return std::find(InstalledFonts.begin(), InstalledFonts.end(), family) != InstalledFonts.end();
}

// An identifier listed in MissingPacks throws EResNotFound. Any other identifier is loaded by the
// window itself.
TMemIniFile TFakeForm::OpenPack(const std::string& identifier) const {
    if (std::find(MissingPacks.begin(), MissingPacks.end(), identifier) != MissingPacks.end())
        throw EResNotFound(identifier);
    return TMainWindow::OpenPack(identifier);
}

// An unknown name throws std::logic_error; it never adds a control.
TFakeControl& TFakeForm::Fake(const std::string& name) {
    const auto found = controls_.find(name);
    if (found == controls_.end()) throw std::logic_error("no control " + name);
    return *found->second;
}

// Each round runs queued calls for up to 10 ms. done is checked before the deadline, so a
// condition that turns true on the last round still returns true. Returns false only when the
// deadline passes with done still false.
bool TFakeForm::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        mainThread_.RunPending(std::chrono::milliseconds(10));
    }
    return true;
}

// The same loop as PumpUntil, but it reports nothing, so the caller must test done itself.
void TFakeForm::ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) mainThread_.RunPending(std::chrono::milliseconds(10));
}

// Every prompt is recorded, even when no answer is queued. An empty queue acts as a cancelled
// dialog and returns nullopt.
std::optional<std::string> TFakeForm::BrowseForFolder(const std::string& prompt) {
    FolderPrompts.push_back(prompt);
    if (FolderAnswers.empty()) return std::nullopt;
    auto answer = FolderAnswers.front();
    FolderAnswers.pop_front();
    return answer;
}

// Unlike BrowseForFolder, the prompt is not recorded.
std::optional<std::string> TFakeForm::BrowseForImageFile(const std::string&) {
    if (ImageFileAnswers.empty()) return std::nullopt;
    auto answer = ImageFileAnswers.front();
    ImageFileAnswers.pop_front();
    return answer;
}

// The calling thread's id is kept so a test can check which thread showed the box. An empty answer
// queue answers true.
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

// Counts every creation, factory ones included. OpenFolderWhenDone is cleared before the request
// reaches either the factory or the window.
std::unique_ptr<TRecoveryThread> TFakeForm::CreateRecoveryThread(TScanRequest request) {
    ++WorkersCreated;
    request.OpenFolderWhenDone = false;  // no file manager in a test
    return WorkerFactory ? WorkerFactory(*this, std::move(request))
                         : TMainWindow::CreateRecoveryThread(std::move(request));
}

TUpdaterThread* TFakeForm::CreateUpdaterThread() {
    return UpdaterFactory ? UpdaterFactory(*this) : TMainWindow::CreateUpdaterThread();
}

// With RealDriveJudge set, the window decides. Otherwise a folder is refused only when its string
// equals an entry of FoldersOnDrive exactly, and an empty result means the folder is accepted.
std::string TFakeForm::RoadOntoScannedDrive(const std::string& folder, const TDriveEntry& drive) {
    if (RealDriveJudge) return TMainWindow::RoadOntoScannedDrive(folder, drive);
    for (const std::string& refused : FoldersOnDrive)
        if (folder == refused) return "the scanned drive holds " + folder;
    return std::string();
}

// An empty answer queue closes the summary.
TSummaryChoice TFakeForm::ShowScanSummary(const TScanSummary& summary) {
    Summaries.push_back(summary);
    if (SummaryAnswers.empty()) return TSummaryChoice::scClose;
    const TSummaryChoice choice = SummaryAnswers.front();
    SummaryAnswers.pop_front();
    return choice;
}

bool TFakeForm::CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                          const std::string& cancelCaption) {
    // Records the texts for the start, one second and zero; e.g. with seconds=30 it records
    // textFor(30), textFor(1) and textFor(0). No time passes.
    CountDowns.push_back({caption, textFor(seconds), textFor(1), textFor(0), cancelCaption});
    // By default the countdown does not run out, which counts as cancelled.
    if (CountDownAnswers.empty()) return false;
    const bool ranOut = CountDownAnswers.front();
    CountDownAnswers.pop_front();
    return ranOut;
}

std::optional<TScanOutcome> TFakeForm::OpenProblem(const TDriveEntry& drive) {
    // Counted on every call, whichever path answers.
    ++OpenChecks;
    if (RealOpenCheck) return TMainWindow::OpenProblem(drive);
    // Only a DevicePath listed in UnreadableDrives fails. The failure is reported as a source that
    // cannot be opened, with an access-denied error.
    if (std::find(UnreadableDrives.begin(), UnreadableDrives.end(), drive.DevicePath) == UnreadableDrives.end())
        return std::nullopt;
    TScanOutcome refused;
    refused.End = TScanEnd::seFailed;
    refused.Failure = TScanFailure::sfCannotOpenSource;
    refused.Path = drive.DevicePath;
    refused.SystemError = kErrorAccessDenied;
    refused.SystemText = "Permission denied";
    return refused;
}

}  // namespace orvella::test
