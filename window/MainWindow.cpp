#include "window/MainWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <cstdio>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "i18n/LanguageLocale.h"
#include "i18n/LanguagePack.h"
#include "i18n/LanguageTables.h"
#include "i18n/Placeholders.h"
#include "i18n/TranslateText.h"
#include "platform/DeviceWatch.h"
#include "platform/DriveIdentity.h"
#include "platform/FolderHandle.h"
#include "platform/FolderPath.h"
#include "platform/Privilege.h"
#include "platform/ProgramFile.h"
#include "platform/SettingsLocation.h"
#include "platform/Shell.h"
#include "recovery/OutputFolder.h"
#include "recovery/RawVolume.h"
#include "recovery/kinds/OtherKindsProbe.h"
#include "window/ApplyCaptions.h"
#include "window/CaptionDump.h"
#include "window/DriveList.h"
#include "window/LanguageSelector.h"
#include "window/ScanWording.h"
#include "window/StartupThreadUnit.h"
#include "window/ThumbnailDecoder.h"
#include "window/TimeRemaining.h"

#ifndef ORVELLA_MAKER_ADDRESS
#define ORVELLA_MAKER_ADDRESS "https://orvella.example"
#endif
#ifndef ORVELLA_DUMP_FOLDER
#define ORVELLA_DUMP_FOLDER "."
#endif

namespace orvella {

namespace {

constexpr const char* kMain = "main";
constexpr const char* kDriveChangedText =
    "The drive \"%s\" is no longer the one that was listed. The list has been read again; please choose the drive once "
    "more.";

// Clears a busy flag however the tick ends.
struct TBusyGuard {
    explicit TBusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusyGuard() { flag_ = false; }
    bool& flag_;
};

}  // namespace

TMainWindow::TMainWindow(std::vector<std::string> imageFiles) : imageFiles_(std::move(imageFiles)) {}

TMainWindow::~TMainWindow() {
    deviceWatch_.reset();
    // Normally FormDestroy has let the decoder go. A hand-over still asked
    // for now waits for this very thread: once stopped, it only counts
    // itself done, so the decoder is left to it rather than joined.
    if (!thumbnailDecoder_) return;
    thumbnailDecoder_->Stop();
    if (thumbnailDecoder_->HandOverUnderWay())
        static_cast<void>(thumbnailDecoder_.release());
    else
        thumbnailDecoder_.reset();
}

std::string TMainWindow::MakerAddress() { return ORVELLA_MAKER_ADDRESS; }

// ---------------------------------------------------------------- start-up

void TMainWindow::FormCreate() {
    // Start-up only reads: what it picks by itself (the system's language,
    // options put in range) it picks again at every start, so it is written
    // only along with a change of the user's. A start and a close without one
    // write nothing, not even onto a drive about to be scanned.
    startingUp_ = true;
    // A failing step ends the start-up where it is; the window still opens.
    try {
        RunStartupSteps();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    startingUp_ = false;
}

void TMainWindow::RunStartupSteps() {
    LanguageName = "ENGLISH";
    MaxItemHeight = 0;

    OpenSettingsFile();

    LanguageList = {};
    CaptionTable.clear();
    HintTable.clear();
    SetStringsTable({});

    FontName = "Arial Unicode MS";
    if (!FontInstalled(FontName)) FontName = FontInstalled("Arial") ? "Arial" : "Tahoma";
    ApplyTypeface(FontName);

    SelectorTag = -1;
    LoadLanguageList();
    readLanguage();
    SelectorTag = 0;

    StartupThreadStart();
    StartDeviceWatch();
    VersionInfo = ReadOwnVersion();
    DoUpdate();
    PlaceProgressBarInStatusBar();
    ShowApplicationIcon();

    IControl& version = Control("lblVersion");
    version.SetCaption(version.Caption() + " " + VersionInfo.FileVersion);

    bool wasEnabled = false;
    for (const char* privilege :
         {"SeBackupPrivilege", "SeRestorePrivilege", "SeShutdownPrivilege", "SeManageVolumePrivilege"})
        SetPrivilege(privilege, true, wasEnabled);

    LoadOption(Control("chkCam"));
    LoadOption(Control("chkApp"));
    LoadOption(Control("grpSort"));
    LoadOption(Control("chkDeep"));
    LoadOption(Control("chkOtherKinds"));
}

unsigned TMainWindow::SetPrivilege(const std::string& name, bool enable, bool& wasEnabled) {
    return SetProcessPrivilege(name, enable, wasEnabled);
}

// ---------------------------------------------------------------- language

void TMainWindow::LoadLanguageList() {
    // A pack that cannot be had gets an empty entry, so the entries stay
    // aligned with the identifiers and the window still opens.
    LanguageList = orvella::LoadLanguageList(ReadLanguageCatalogue(), [this](const std::string& identifier) {
        try {
            return OpenPack(identifier);
        } catch (const EResNotFound&) {
            return TMemIniFile::FromBytes("");
        }
    });
    Control("cbb1").SetItems(LanguageList.Names);
}

void TMainWindow::readLanguage() {
    const std::string stored = SettingsFile->ReadString(kMain, "Language", "");
    LanguageName = ChooseLanguage(stored, SystemLanguage(), LanguageList);
    IControl& selector = Control("cbb1");
    selector.SetItemIndex(LanguageList.IndexOf(LanguageName));
    if (LanguageName != stored) {
        SettingsFile->WriteString(kMain, "Language", LanguageName);
        WriteSettings();
    }

    // A pack that cannot be had leaves this start in English, not without texts.
    const TLanguageTables tables =
        LoadLanguageTables(LanguageName, [this](const std::string& identifier) { return OpenPack(identifier); });
    if (tables.Identifier != LanguageName) {
        LanguageName = tables.Identifier;
        selector.SetItemIndex(LanguageList.IndexOf(LanguageName));
    }
    SetStringsTable(tables.Strings);
    CaptionTable = tables.Captions;
    HintTable = tables.Hints;
    const std::string typeface =
        ResolveTypeface(tables, [this](const std::string& family) { return FontInstalled(family); });
    if (typeface != FontName) {
        FontName = typeface;
        ApplyTypeface(FontName);
    }
    ApplyCaptions(Control("frmMain"), CaptionTable, HintTable);
    SetFontPoints(BaseFontPoints(tables));
    UseToolkitLanguage(LanguageLocale(LanguageName), tables.RightToLeft);
    Control("btnRecover").SetWidth(TextWidth(TranslateText("Find my Pictures")) + 40);
    FitControlsToTexts(tables.RightToLeft);
    Control("sbMain").SetCaption("");
    ShowLanguageTexts();
}

// The texts the program itself put into the window, shown anew in the new
// language: the pack's captions would otherwise turn a running scan's
// "Cancel" back into the start button's text and blank its status.
void TMainWindow::ShowLanguageTexts() {
    if (scanState_ == TScanState::ssScanning) Control("btnRecover").SetCaption(TranslateText("Cancel"));
    if (lastStatus_) ShowStatus(*lastStatus_);
    if (!driveItems_.empty()) ShowDriveItems(Control("cbbRecoverDrive").ItemIndex());
    ShowThumbnailStripTexts();
}

// A form without toolkit texts of its own, or without room to fit, leaves these out.
void TMainWindow::UseToolkitLanguage(const std::string&, bool) {}

void TMainWindow::FitControlsToTexts(bool) {}

void TMainWindow::cbb1Select() {
    const int index = Control("cbb1").ItemIndex();
    if (SelectorTag == -1 || index < 0 || index >= static_cast<int>(LanguageList.Identifiers.size())) return;
    SettingsFile->WriteString(kMain, "Language", LanguageList.Identifiers[static_cast<size_t>(index)]);
    WriteSettings();
    readLanguage();
}

void TMainWindow::btn2Click() {
    try {
        DoDumpCaptions();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

int TMainWindow::cbb1MeasureItem(int) {
    const int height = SelectorTextHeight(kSelectorSample) + kSelectorItemPadding;
    if (height > MaxItemHeight) MaxItemHeight = height;
    SetSelectorHeight(MaxItemHeight);
    return height;
}

void TMainWindow::DoDumpCaptions() {
    const std::string fileName = DumpFileName();
    // A new dump is UTF-8 text with a byte-order mark, as the packs are, so
    // that every language's captions survive; a folder that cannot be written
    // fails below, when the dump is written.
    std::error_code error;
    if (!std::filesystem::exists(PathFromUtf8(fileName), error) && !error) {
        if (std::FILE* file = OpenFileUtf8(fileName, TFileAccess::faCreate)) {
            std::fputs("\xEF\xBB\xBF", file);
            std::fclose(file);
        }
    }
    TMemIniFile dump(fileName);
    DumpControlTexts(Control("frmMain"), dump);
    dump.UpdateFile();
}

TSystemLanguage TMainWindow::SystemLanguage() const { return CurrentSystemLanguage(); }

TMemIniFile TMainWindow::OpenPack(const std::string& identifier) const { return OpenLanguagePack(identifier); }

std::string TMainWindow::DumpFileName() const { return std::string(ORVELLA_DUMP_FOLDER) + "/dump.ini"; }

// UPDATE STEP: every start asks the update server, unless this build or its
// settings leave the check out.
void TMainWindow::DoUpdate() {
    UpdaterThread = StartUpdateCheck(*this, VersionInfo.FileVersion, ProgramFolderName(), *SettingsFile,
                                     BuiltInUpdateSource(), [this](IUpdateWindow&) { return CreateUpdaterThread(); });
}

TUpdateSource TMainWindow::BuiltInUpdateSource() const { return orvella::BuiltInUpdateSource(); }

TUpdaterThread* TMainWindow::CreateUpdaterThread() { return new TUpdaterThread(true, *this); }

std::string TMainWindow::ProgramFolderName() const { return ProgramFolder(); }

void TMainWindow::FormDestroy() {
    closing_ = true;
    // No new listing starts; the ones under way hand their lists over to a
    // window that still takes them.
    deviceWatch_.reset();
    // Nor does a small picture reach the strip of a window that is closing.
    if (thumbnailDecoder_) thumbnailDecoder_->Stop();
    ProcessEventsUntil([this] { return !DriveListingUnderWay(); }, std::chrono::seconds(2));
    if (scanState_ != TScanState::ssIdle && RecoveryThread != nullptr) {
        // Wait for the worker's end, so that the picture being written is
        // finished or dropped whole and the volume is closed.
        RecoveryThread->AbortRequested = true;
        RecoveryThread->Terminate();
        ProcessEventsUntil([this] { return scanState_ == TScanState::ssIdle; }, CloseWaitTime);
    }
    if (scanState_ == TScanState::ssIdle) {
        worker_.reset();
        retiring_.reset();
    } else {
        // A read that hangs on a failing drive outlasts the wait; the
        // process is ending, and joining here would hang the close with it.
        static_cast<void>(worker_.release());
    }
    RecoveryThread = nullptr;
    StopThumbnails();
    if (SettingsFile) {
        if (settingsUnsaved_) WriteSettings();
        SettingsFile.reset();
    }
}

void TMainWindow::SurfTo(const std::string& address) { OpenAddress(address); }

void TMainWindow::urlClick() { SurfTo(MakerAddress() + "/"); }

void TMainWindow::OpenAddress(const std::string& address) { OpenAddressInDesktop(address); }

double TMainWindow::Now() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string TMainWindow::SettingsFileName() const { return orvella::SettingsFileName(); }

std::string TMainWindow::UserSettingsFileName() const { return orvella::UserSettingsFileName(); }

TApFileVersionInformation TMainWindow::ReadOwnVersion() const { return ReadVersionInformation("", {"Last Compile"}); }

// ---------------------------------------------------------------- drive list

void TMainWindow::StartupThreadStart() {
    // The hand-over runs on the main thread; a window closed meanwhile takes
    // nothing. Counted like every listing, so that whoever ends the main
    // thread can wait for it first.
    ++*listingsUnder_;
    auto* worker = new TStartupThread(true, [this, under = listingsUnder_, token = std::weak_ptr<int>(lifeToken_)](
                                                const std::vector<TDriveEntry>& drives) {
        --*under;
        if (token.expired()) return;
        RecreateDriveList(drives);
        FocusHeaderBand();
    });
    worker->Roots = DriveTableRoots;
    worker->AllDrives = true;
    worker->FreeOnTerminate = true;
    StartupThread = worker;
    worker->Start();
}

void TMainWindow::StartDeviceWatch() {
    deviceWatch_ = std::make_unique<TDeviceWatch>([this] { DevicesChanged(); });
}

void TMainWindow::DevicesChanged() {
    const uint64_t listing = ++listingsStarted_;
    ++*listingsUnder_;
    // The hand-over runs on the main thread; a window closed meanwhile takes nothing.
    auto* worker = new TStartupThread(true, [this, listing, under = listingsUnder_,
                                             token = std::weak_ptr<int>(lifeToken_)](
                                                const std::vector<TDriveEntry>& drives) {
        --*under;
        if (token.expired() || listing < listingShown_) return;
        listingShown_ = listing;
        RecreateDriveList(drives);
    });
    worker->Roots = DriveTableRoots;
    worker->AllDrives = true;
    worker->FreeOnTerminate = true;
    worker->Start();
}

void TMainWindow::RecreateDriveList(const std::vector<TDriveEntry>& drives) {
    FillDriveCombo(Control("cbbRecoverDrive"), drives);
    // The first list lets the button on; a scan that is ending keeps it off.
    if (scanState_ == TScanState::ssIdle) Control("btnRecover").SetEnabled(true);
}

// The drives, then the image files with the next letters, then the item that
// picks a further image. An image file named twice (or by two names) is
// listed once, and so is one a loop device shows whole: the device's item
// stands for it. One that cannot be examined is left out (the command line
// told of it at start).
void TMainWindow::FillDriveCombo(IControl&, const std::vector<TDriveEntry>& drives) {
    const int oldIndex = Control("cbbRecoverDrive").ItemIndex();
    std::optional<TDriveItem> selected;
    if (oldIndex >= 0 && oldIndex < static_cast<int>(driveItems_.size()) &&
        !driveItems_[static_cast<size_t>(oldIndex)].PicksImageFile)
        selected = driveItems_[static_cast<size_t>(oldIndex)];

    std::vector<TDriveItem> items;
    std::vector<TDriveEntry> lettered = drives;
    for (const TDriveEntry& drive : drives) items.push_back({drive, false, false});
    std::vector<std::string> kept;
    int named = -1;  // the item of the first image the user named
    for (const std::string& path : imageFiles_) {
        try {
            TDriveEntry entry = ImageFileEntry(path, NextFreeLetter(lettered));
            const int listed = ItemShowing(items, entry);
            if (named < 0) named = listed >= 0 ? listed : static_cast<int>(items.size());
            if (listed >= 0 && items[static_cast<size_t>(listed)].IsImageFile) continue;
            // Kept while a loop device shows it: it is listed again once the device is gone.
            kept.push_back(path);
            if (listed >= 0) continue;
            lettered.push_back(entry);
            items.push_back({std::move(entry), false, true});
        } catch (const EOSError&) {
        }
    }
    imageFiles_ = std::move(kept);
    items.push_back({{}, true, false});

    // The drive that was selected stays selected while it is the same device.
    int index = -1;
    if (selected)
        for (size_t i = 0; i < items.size() && index < 0; ++i)
            if (!items[i].PicksImageFile && items[i].Drive.DevicePath == selected->Drive.DevicePath &&
                items[i].Drive.Identity == selected->Drive.Identity && items[i].Drive.Size == selected->Drive.Size)
                index = static_cast<int>(i);
    // The first image named on the command line is what the user came to scan.
    if (index < 0) index = named >= 0 ? named : DefaultDrive(drives);
    driveItems_ = std::move(items);
    ShowDriveItems(index);
}

// The item that already stands for an image file: the same file listed
// before, or a loop device over all of it; -1 for none.
int TMainWindow::ItemShowing(const std::vector<TDriveItem>& items, const TDriveEntry& image) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].PicksImageFile) continue;
        const TDriveEntry& drive = items[i].Drive;
        if (items[i].IsImageFile ? drive.Identity == image.Identity : ShowsImageFile(drive, image))
            return static_cast<int>(i);
    }
    return -1;
}

void TMainWindow::ShowDriveItems(int selected) {
    std::vector<std::string> captions, icons;
    for (const TDriveItem& item : driveItems_) {
        captions.push_back(item.PicksImageFile ? TranslateText(kImageFileItem) : DriveItemCaption(item.Drive));
        icons.push_back(DriveItemIcon(item.Drive, item.PicksImageFile));
    }
    IControl& combo = Control("cbbRecoverDrive");
    combo.SetItems(captions);
    combo.SetItemIcons(icons);
    combo.SetItemIndex(selected);
    lastDriveIndex_ = selected;
}

std::string TMainWindow::DriveItemIcon(const TDriveEntry& drive, bool pickerItem) const {
    return pickerItem ? "document-open" : DriveIconName(drive.Kind);
}

void TMainWindow::cbbRecoverDriveSelect() {
    IControl& combo = Control("cbbRecoverDrive");
    const int index = combo.ItemIndex();
    if (index < 0 || index >= static_cast<int>(driveItems_.size())) return;
    if (!driveItems_[static_cast<size_t>(index)].PicksImageFile) {
        lastDriveIndex_ = index;
        DriveCanBeRead(driveItems_[static_cast<size_t>(index)].Drive);
        return;
    }
    const auto path = BrowseForImageFile(TranslateText("Select a disk image file"));
    if (path)
        AddImageItem(*path);
    else
        combo.SetItemIndex(lastDriveIndex_);
}

void TMainWindow::AddImageItem(const std::string& path) {
    std::vector<TDriveEntry> lettered;
    for (const TDriveItem& item : driveItems_)
        if (!item.PicksImageFile) lettered.push_back(item.Drive);
    try {
        const TDriveEntry entry = ImageFileEntry(path, NextFreeLetter(lettered));
        if (const int listed = ItemShowing(driveItems_, entry); listed >= 0) {
            if (!driveItems_[static_cast<size_t>(listed)].IsImageFile) imageFiles_.push_back(path);
            ShowDriveItems(listed);
            DriveCanBeRead(driveItems_[static_cast<size_t>(listed)].Drive);
            return;
        }
        imageFiles_.push_back(path);
        driveItems_.insert(driveItems_.end() - 1, {entry, false, true});
        ShowDriveItems(static_cast<int>(driveItems_.size()) - 2);
    } catch (const EOSError& e) {
        MessageBox(TranslateText("Please check the disk. The drive can't be read!") + " (" + e.SystemText() + ")",
                   TranslateText("Important notice."), TMessageButtons::mbOK);
        Control("cbbRecoverDrive").SetItemIndex(lastDriveIndex_);
    }
}

std::optional<TScanOutcome> TMainWindow::OpenProblem(const TDriveEntry& drive) {
    TRawVolume volume;
    const uint8_t opened = OpenRawVolume(drive.DevicePath, 512, volume);
    if (opened == orOpened) return std::nullopt;
    TScanOutcome outcome;
    outcome.End = TScanEnd::seFailed;
    outcome.Failure = opened == orNoMedium ? TScanFailure::sfNoMedium : TScanFailure::sfCannotOpenSource;
    outcome.Path = drive.DevicePath;
    outcome.SystemError = volume.OpenError;
    outcome.SystemText = volume.OpenErrorText();
    return outcome;
}

bool TMainWindow::DriveCanBeRead(const TDriveEntry& drive) {
    const auto problem = OpenProblem(drive);
    if (!problem) return true;
    MessageBox(OpenFailureText(*problem), TranslateText("Important notice."), TMessageButtons::mbOK);
    return false;
}

// An item stands for the device it was made from only while that device has
// its name: a card swapped in its reader, or a loop device let go and
// attached to another image, must not be scanned in its place.
bool TMainWindow::DriveIsAsListed(const TDriveItem& item) {
    try {
        if (item.IsImageFile) {
            const TDriveEntry now = ImageFileEntry(item.Drive.DevicePath, item.Drive.Letter);
            return now.Identity == item.Drive.Identity && now.Size == item.Drive.Size;
        }
        for (const TDriveEntry& now : EnumerateDrives(true, DriveTableRoots))
            if (now.DevicePath == item.Drive.DevicePath)
                return now.Identity == item.Drive.Identity && now.Size == item.Drive.Size;
    } catch (const std::exception&) {
    }
    return false;
}

std::optional<TDriveEntry> TMainWindow::SelectedDrive() {
    const int index = Control("cbbRecoverDrive").ItemIndex();
    if (index < 0 || index >= static_cast<int>(driveItems_.size())) return std::nullopt;
    const TDriveItem& item = driveItems_[static_cast<size_t>(index)];
    if (item.PicksImageFile) return std::nullopt;
    return item.Drive;
}

// ---------------------------------------------------------------- recovery control

void TMainWindow::btnRecoverClick() {
    // One worker at a time: a cancelled one may still be finishing.
    if (scanState_ != TScanState::ssIdle) return;
    const int index = Control("cbbRecoverDrive").ItemIndex();
    const auto drive = SelectedDrive();
    // The list starts on no drive when it holds only the system's own: the
    // user's card may not be in yet.
    if (!drive) {
        MessageBox(TranslateText("Please choose a drive first."), TranslateText("Important notice."), TMessageButtons::mbOK);
        return;
    }
    const TDriveItem item = driveItems_[static_cast<size_t>(index)];
    // A drive the scan could not open is told of now, not after the folder.
    if (!DriveCanBeRead(*drive)) return;
    auto folder = AskForOutputFolder(*drive);
    if (!folder) return;
    // Checked last, right before the scan opens it: the folder dialog may
    // have stood open while the card was swapped.
    if (!DriveIsAsListed(item)) {
        std::string caption = DriveCaption(drive->DisplayName);
        while (!caption.empty() && caption.back() == ' ') caption.pop_back();
        MessageBox(FillTextPlaceholders(TranslateText(kDriveChangedText), {caption}),
                   TranslateText("Important notice."), TMessageButtons::mbOK);
        DevicesChanged();
        return;
    }
    StartRecovery(*drive, std::move(*folder));
}

// None chosen: the scan sorts by month, and the choice shows it.
TSortMode TMainWindow::ChosenSortMode() {
    IControl& sort = Control("grpSort");
    if (sort.ItemIndex() < 0) SetOptionIndex(sort, 2);
    return static_cast<TSortMode>(sort.ItemIndex());
}

// Asks until the user gives a folder off the scanned drive or gives up. The
// folder is prepared as the command line prepares its own (made, proved
// writable, opened) and handed to the worker open: a folder swapped for a
// link after the choice changes nothing, and one whose pictures' paths would
// be too long is refused now rather than halfway through the scan.
std::optional<TOutputFolder> TMainWindow::AskForOutputFolder(const TDriveEntry& drive) {
    for (;;) {
        const auto folder = BrowseForFolder(TranslateText("Select a folder to save the restored images."));
        if (!folder) return std::nullopt;
        TOutputFolder prepared;
        std::string problem;
        const TFolderVerdict verdict = PrepareOutputFolder(
            *folder, drive.DevicePath, ChosenSortMode(), prepared, problem,
            [this, &drive](const std::string& existing) { return RoadOntoScannedDrive(existing, drive); });
        if (verdict == TFolderVerdict::fvReady) return prepared;
        const std::string text = FolderRefusalText(verdict, *folder, problem, "\r\n");
        if (verdict == TFolderVerdict::fvUnusable) {
            MessageBox(text, TranslateText("Important notice."), TMessageButtons::mbOK);
            return std::nullopt;
        }
        if (!MessageBox(text, TranslateText("Important notice."), TMessageButtons::mbOKCancel)) return std::nullopt;
    }
}

std::string TMainWindow::RoadOntoScannedDrive(const std::string& folder, const TDriveEntry& drive) {
    return RoadOntoSourceDrive(folder, drive.DevicePath);
}

std::unique_ptr<TRecoveryThread> TMainWindow::CreateRecoveryThread(TScanRequest request) {
    return std::make_unique<TRecoveryThread>(true, *this, std::move(request));
}

void TMainWindow::StartRecovery(const TDriveEntry& drive, TOutputFolder folder) {
    KeepSettingsOffDrive(drive);
    IControl& button = Control("btnRecover");
    button.SetEnabled(false);
    TickBusy = false;

    TScanRequest request;
    request.SourcePath = drive.DevicePath;
    lastFolder_ = folder.Path;
    request.TargetFolder = std::move(folder);
    // The window itself ends the scan: with its summary, which offers the
    // folder, or with the power-off, which can still be cancelled.
    request.ShutdownWhenDone = false;
    request.OpenFolderWhenDone = false;
    request.SourceFilter = SourceFilterOf(Control("chkCam").Checked(), Control("chkApp").Checked());
    request.SortMode = ChosenSortMode();
    request.Deep = Control("chkDeep").Checked();
    request.Kinds = Control("chkOtherKinds").Checked() ? pkJpeg | pkRaw | pkHeic : pkJpeg;
    worker_.reset();  // the last scan's, ended: its thread is joined
    StartThumbnails();
    worker_ = CreateRecoveryThread(std::move(request));
    RecoveryThread = worker_.get();
    // The worker's last call, on the main thread.
    RecoveryThread->OnTerminate = [this] { OnWorkerEnded(); };
    scanState_ = TScanState::ssScanning;
    LockScanInputs(true);
    RecoveryThread->Start();

    Control("lblElapsedTime").SetCaption(TranslateText("Estimating..."));
    button.SetCaption(TranslateText("Cancel"));
    button.SetEnabled(true);
    Control("pnl2").SetVisible(true);
}

bool TMainWindow::AskToStopTheScan() {
    return MessageBox(TranslateText("Stop the search? Pictures found so far are kept."),
                      TranslateText("Important notice."), TMessageButtons::mbOKCancel);
}

bool TMainWindow::FormCloseQuery() {
    if (closingOnItsOwn_ || scanState_ != TScanState::ssScanning) return true;
    return AskToStopTheScan();
}

void TMainWindow::btnCancelClick() {
    // The scan may have ended while the question was up.
    if (!AskToStopTheScan() || scanState_ != TScanState::ssScanning) return;
    ResetRecoverButton();
    // The start role shows at once, but a new scan waits for this one's end.
    Control("btnRecover").SetEnabled(false);
    if (RecoveryThread != nullptr) RecoveryThread->AbortRequested = true;
    UpdateRecoveryStatus("Aborting recovery operation...");
    if (RecoveryThread != nullptr) RecoveryThread->Terminate();
}

// What a scan was started with stays as it was until the scan has ended, so
// that the window never shows a drive or options the scan did not use. The
// power-off choice stays open: it is read only once the scan has ended.
void TMainWindow::LockScanInputs(bool locked) {
    for (const char* name : {"cbbRecoverDrive", "chkCam", "chkApp", "grpSort", "chkDeep", "chkOtherKinds"})
        Control(name).SetEnabled(!locked);
}

void TMainWindow::OnWorkerEnded() {
    scanState_ = TScanState::ssIdle;
    RecoveryThread = nullptr;
    Control("btnRecover").SetEnabled(true);
    LockScanInputs(false);
    ShowScanEnd();
}

// What is left to say once the worker is gone. An ended scan has no time
// remaining, finished or not. A scan that read its source ends in one summary,
// with the whole reason of a failure: the status line may be too narrow for
// a path and the system's words. (A source that could not be opened had its
// box already.) A completed scan with the power-off chosen counts down
// first; cancelled, it shows the summary too.
void TMainWindow::ShowScanEnd() {
    if (!lastOutcome_) return;
    Control("lblElapsedTime").SetCaption("");
    if (closing_ || lastOutcome_->SourceUnopened()) return;
    const TScanOutcome outcome = *lastOutcome_;
    const long long taken = std::max(0LL, static_cast<long long>(std::floor(Now() - ScanStartTime)));
    if (outcome.Completed() && Control("chkShutdown").Checked() &&
        CountDown(TranslateText("Turn off computer when finished"), PowerOffCountdownText, PowerOffCountdownSeconds,
                  TranslateText("Cancel"))) {
        PowerOff();
        return;
    }
    TScanSummary summary;
    summary.Caption = ScanSummaryCaption(outcome);
    summary.Text = ScanSummaryText(outcome, taken, lastFolder_);
    summary.OpenFolderButton = TranslateText("Open folder");
    summary.SearchAgainButton = TranslateText("Search again");
    summary.CloseButton = TranslateText("Close");
    switch (ShowScanSummary(summary)) {
        case TSummaryChoice::scOpenFolder: OpenFolder(lastFolder_); break;
        case TSummaryChoice::scSearchAgain:
            // This runs as the ended worker's last call: its thread is
            // joined later, not by the start of the next scan.
            retiring_ = std::move(worker_);
            btnRecoverClick();
            break;
        case TSummaryChoice::scClose: break;
    }
}

void TMainWindow::OpenFolder(const std::string& folder) { OpenFolderInDesktop(folder); }

void TMainWindow::PowerOff() { PowerOffComputer(); }

void TMainWindow::btnRecoverOnClick() {
    if (scanState_ == TScanState::ssScanning)
        btnCancelClick();
    else
        btnRecoverClick();
}

// The choice is read when the scan has ended; nothing to tell the worker.
void TMainWindow::chkShutdownClick() {}

void TMainWindow::tmrElapsedTimeTickerTimer() {
    if (TickBusy) return;
    TBusyGuard busy(TickBusy);
    if (RecoveryThread != nullptr)
        Control("lblRestoredCount").SetCaption(std::to_string(RecoveryThread->RestoredCount.load()) + " ");
    // Whole seconds; a clock set back gives no time at all rather than a negative one.
    const long long elapsed = std::max(0LL, static_cast<long long>(std::floor(Now() - ScanStartTime)));
    const auto remaining = EstimateRemainingSeconds(elapsed, ProgressPercent);
    if (remaining) Control("lblElapsedTime").SetCaption(FormatTimeRemaining(*remaining));
}

void TMainWindow::StartTimer() {
    ScanStartTime = Now();
    endingScan_.reset();
    lastOutcome_.reset();
    Control("tmrElapsedTimeTicker").SetEnabled(true);
}

void TMainWindow::StopTimer() {
    Control("tmrElapsedTimeTicker").SetEnabled(false);
    tmrElapsedTimeTickerTimer();
}

void TMainWindow::UpdateRecoveryStatus(const std::string& text) {
    // The status that closes a scan carries how it ended.
    TShownStatus status{text, std::move(endingScan_)};
    endingScan_.reset();
    ShowStatus(status);
    lastStatus_ = std::move(status);
}

void TMainWindow::ShowStatus(const TShownStatus& status) {
    std::string caption = " " + TranslateText(status.Text);
    if (status.Outcome && status.Outcome->Failed()) caption += ": " + FailureText(*status.Outcome);
    if (status.Outcome && status.Outcome->UnreadableSectors != 0)
        caption += " (" + UnreadableSectorsText(status.Outcome->UnreadableSectors) + ")";
    Control("lblStatus").SetCaption(caption + " ");
    UpdateStatus(status.Text);
}

void TMainWindow::ScanEnded(const TScanOutcome& outcome) {
    endingScan_ = outcome;
    lastOutcome_ = outcome;
}

void TMainWindow::UpdateStatus(const std::string& text) { Control("sbMain").SetCaption(TranslateText(text)); }

void TMainWindow::SetUpdateProgress(int position) { Control("pbMainProgress").SetPosition(position); }

void TMainWindow::ResetRecoverButton() {
    if (scanState_ == TScanState::ssScanning) scanState_ = TScanState::ssEnding;
    Control("btnRecover").SetCaption(TranslateText("Find my Pictures"));
}

void TMainWindow::SetProgress(int position, long double percent) {
    Control("pbMainProgress").SetPosition(position);
    ProgressPercent = percent;
}

void TMainWindow::SetRecoveryRunning(bool running) { RecoveryRunning = running; }

// Called on the worker's thread; the box itself appears on the window's
// thread, owned by the window, while the worker waits for it to close.
void TMainWindow::ShowNotice(const TScanOutcome& outcome) {
    TThread::Synchronize(
        [&] { MessageBox(OpenFailureText(outcome), TranslateText("Important notice."), TMessageButtons::mbOK); });
}

// ---------------------------------------------------------------- saved pictures

// The strip shows the scan that runs now: what an earlier one saved, and
// what is still being decoded of it, goes.
void TMainWindow::StartThumbnails() {
    if (thumbnailDecoder_)
        thumbnailDecoder_->Forget();
    else
        thumbnailDecoder_ = std::make_unique<TThumbnailDecoder>(
            [this](TThumbnailItem item, uint64_t passedOver) { ThumbnailDecoded(std::move(item), passedOver); });
    thumbnails_.Clear();
    ClearThumbnails();
    ShowThumbnailStripTexts();
}

void TMainWindow::ShowThumbnailStripTexts() {
    ShowThumbnailTexts(thumbnails_.NotShownText(), TranslateText("Double-click a picture to open it."));
}

// The decoder is made before the worker starts and goes only once the
// worker has ended; the worker's calls always find it.
void TMainWindow::PictureSaved(const std::string& path) {
    if (thumbnailDecoder_) thumbnailDecoder_->Offer(path);
}

void TMainWindow::ThumbnailDecoded(TThumbnailItem item, uint64_t passedOver) {
    thumbnails_.CountUnshown(passedOver);
    const size_t letGo = thumbnails_.Add(std::move(item));
    AddNewestThumbnail(thumbnails_.Items().front());
    for (size_t i = 0; i < letGo; ++i) RemoveOldestThumbnail();
    ShowThumbnailStripTexts();
}

void TMainWindow::ThumbnailDoubleClick(int index) {
    if (const TThumbnailItem* item = thumbnails_.At(index)) OpenAddress(item->Path);
}

bool TMainWindow::ThumbnailHandOverUnderWay() const {
    return thumbnailDecoder_ && thumbnailDecoder_->HandOverUnderWay();
}

// At the close: no hand-over starts any more, the one asked for runs, and
// the decoder's thread is joined. A scan worker that outlived the wait may
// still offer pictures: the decoder is then left to the ending process, as
// the worker is.
void TMainWindow::StopThumbnails() {
    if (!thumbnailDecoder_) return;
    thumbnailDecoder_->Stop();
    ProcessEventsUntil([this] { return !thumbnailDecoder_->HandOverUnderWay(); }, std::chrono::seconds(2));
    if (scanState_ == TScanState::ssIdle && !thumbnailDecoder_->HandOverUnderWay())
        thumbnailDecoder_.reset();
    else
        static_cast<void>(thumbnailDecoder_.release());
}

// ---------------------------------------------------------------- settings

void TMainWindow::SaveOption(IControl& control) {
    if (control.Kind() == TControlKind::ckCheckBox)
        SettingsFile->WriteBool(kMain, control.Name(), control.Checked());
    else if (control.Kind() == TControlKind::ckRadioGroup)
        SettingsFile->WriteInteger(kMain, control.Name(), control.ItemIndex());
    else
        return;
    WriteSettings();
}

void TMainWindow::LoadOption(IControl& control) {
    if (control.Kind() == TControlKind::ckCheckBox) {
        SetOptionChecked(control, SettingsFile->ReadBool(kMain, control.Name(), false));
    } else if (control.Kind() == TControlKind::ckRadioGroup) {
        const int last = static_cast<int>(control.Items().size()) - 1;
        SetOptionIndex(control, std::clamp(SettingsFile->ReadInteger(kMain, control.Name(), 0), -1, last));
    }
}

void TMainWindow::OptionClick(IControl& sender) { SaveOption(sender); }

void TMainWindow::SetOptionChecked(IControl& control, bool checked) {
    if (control.Checked() == checked) return;
    control.SetChecked(checked);
    OptionClick(control);
}

void TMainWindow::SetOptionIndex(IControl& control, int index) {
    if (control.ItemIndex() == index) return;
    control.SetItemIndex(index);
    OptionClick(control);
}

// A settings file that exists but cannot be read (not a regular file, too
// large, no permission) is left as it is for the user to mend: this run
// starts from the defaults and saves nothing.
void TMainWindow::OpenSettingsFile() {
    settingsHeld_ = false;
    const std::string fileName = SettingsFileName();
    try {
        SettingsFile = std::make_unique<TMemIniFile>(fileName);
    } catch (const EOSError& e) {
        SettingsFile = std::make_unique<TMemIniFile>(TMemIniFile::FromBytes(""));
        SettingsFile->SetFileName(fileName);
        settingsHeld_ = true;
        ShowError(TranslateText("The settings file cannot be used; settings are not saved in this run.") + "\r\n" +
                  e.what());
    }
}

bool TMainWindow::SettingsFolderIsOnDrive(const std::string& fileName, const TDriveEntry& drive) {
    const std::string folder = Utf8FromPath(PathFromUtf8(fileName).parent_path());
    try {
        return !RoadOntoScannedDrive(folder, drive).empty();
    } catch (const std::exception&) {
        return true;  // what cannot be judged is not written to
    }
}

// Every write to the drive being scanned may land on the sectors of a
// deleted picture. When the settings file lies there, it is left alone for
// the rest of this run: the settings go to the user's own settings file, or,
// when that too lies on the drive, stay in memory. The next start reads the
// file it always reads (beside a portable program, the one on its drive).
void TMainWindow::KeepSettingsOffDrive(const TDriveEntry& drive) {
    if (!SettingsFile || settingsHeld_ || !SettingsFolderIsOnDrive(SettingsFile->FileName(), drive)) return;
    const std::string userFile = UserSettingsFileName();
    if (userFile != SettingsFile->FileName() && !SettingsFolderIsOnDrive(userFile, drive)) {
        SettingsFile->SetFileName(userFile);
        MessageBox(TranslateText("Settings are kept in this file while the scanned drive is in use:") + "\r\n" +
                       userFile,
                   TranslateText("Important notice."), TMessageButtons::mbOK);
    } else {
        settingsHeld_ = true;
        MessageBox(TranslateText("Settings are not saved in this run: the scanned drive holds them."),
                   TranslateText("Important notice."), TMessageButtons::mbOK);
    }
}

// The store keeps a change it does not write now (during start-up, while
// writes are held, or after a failure); the next write takes it along, and
// the close makes one more try after a failure.
void TMainWindow::WriteSettings() {
    if (startingUp_ || settingsHeld_) return;
    try {
        SettingsFile->UpdateFile();
        settingsUnsaved_ = false;
    } catch (const std::exception& e) {
        settingsUnsaved_ = true;
        ShowError(e.what());
    }
}

}  // namespace orvella
