#pragma once
// TMainWindow: the rules of the main window, written once over named
// controls (window/Controls.h) and a few toolkit services. A form derives
// from it, gives it its controls and services, and forwards its events.
// Everything here runs on the main thread, except ShowNotice, which the
// recovery worker calls from its own thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "i18n/LanguageChoice.h"
#include "i18n/LanguageList.h"
#include "i18n/TextTable.h"
#include "platform/DriveTable.h"
#include "recovery/RecoveryThreadUnit.h"
#include "recovery/RecoveryWindow.h"
#include "recovery/ScanRequest.h"
#include "update/UpdateCheckStart.h"
#include "update/UpdateWindow.h"
#include "versioninfo/ApFileVersionInformation.h"
#include "window/Controls.h"
#include "window/ThumbnailStrip.h"

namespace orvella {

enum class TMessageButtons { mbOK, mbOKCancel };

// The end of a scan as one box: its texts in the active language, and what
// the user chose in it.
struct TScanSummary {
    std::string Caption, Text;
    std::string OpenFolderButton, SearchAgainButton, CloseButton;
};
enum class TSummaryChoice { scClose, scOpenFolder, scSearchAgain };

class TStartupThread;
class TDeviceWatch;
class TThumbnailDecoder;

class TMainWindow : public IRecoveryWindow, public IUpdateWindow {
public:
    // Disk image files named on the command line, listed after the drives.
    explicit TMainWindow(std::vector<std::string> imageFiles = {});
    ~TMainWindow() override;

    // --- the window's life ---
    void FormCreate();
    // Stops a running scan and waits a little for it, then writes the
    // settings again if their last write failed.
    void FormDestroy();
    void SurfTo(const std::string& address);
    void urlClick();
    // Process privileges of Windows have no counterpart on Linux:
    // raw devices need root as a whole, which the pkexec launcher gives. The
    // switch therefore succeeds without doing anything (answers 0).
    unsigned SetPrivilege(const std::string& name, bool enable, bool& wasEnabled);

    // --- language ---
    // Fills LanguageList and the selector cbb1 with the offered languages.
    void LoadLanguageList();
    // Applies the language stored in the settings (else the system's, else
    // English) to every control, and stores the one applied when it is not
    // the stored one.
    void readLanguage();
    // The user picked a language in cbb1: stored and applied at once.
    void cbb1Select();
    // The click on the hidden btn2: the window's captions and hints into DumpFileName().
    void DoDumpCaptions();
    // btn2's click as the form forwards it: a dump that cannot be written is
    // shown in the error box, and the window goes on.
    void btn2Click();
    // The selector's items are all of one height, that of kSelectorSample
    // plus 4 pixels; the closed box takes the tallest measured (MaxItemHeight).
    int cbb1MeasureItem(int index);

    // --- update ---
    void DoUpdate();

    // --- drive list ---
    // The drive table the start-up worker reads (tests point it elsewhere).
    TDriveTableRoots DriveTableRoots;
    // Runs on the main thread when a worker has listed the drives: at the
    // start and after every change of devices. The selected item stays
    // selected while its device is still there.
    void RecreateDriveList(const std::vector<TDriveEntry>& drives);
    void FillDriveCombo(IControl& combo, const std::vector<TDriveEntry>& drives);
    // Devices may have come or gone: the drives are listed again off the
    // main thread. Callable from any thread (the device watch's, a window
    // message's).
    void DevicesChanged();
    // The user picked an item of cbbRecoverDrive; the last one asks for an image file.
    void cbbRecoverDriveSelect();
    // The device behind the selected item, or nothing.
    std::optional<TDriveEntry> SelectedDrive();
    static constexpr const char* kImageFileItem = "Disk image file\xE2\x80\xA6";

    // --- recovery control ---
    // The click on btnRecover, handled by its current role.
    void btnRecoverOnClick();
    void btnRecoverClick();
    // The click on the cancel role: asks first, a click is soon made.
    void btnCancelClick();
    // The user closes the window: answers whether it may close. During a
    // scan it asks first; a close the program itself started (a stop
    // signal, an update) is never asked about.
    bool FormCloseQuery();
    void chkShutdownClick();
    void tmrElapsedTimeTickerTimer();

    // --- settings ---
    void SaveOption(IControl& control);
    void LoadOption(IControl& control);
    void OptionClick(IControl& sender);
    // Sets a check box or radio group from the program; a change counts as a click.
    void SetOptionChecked(IControl& control, bool checked);
    void SetOptionIndex(IControl& control, int index);

    // --- IUpdateWindow (UpdateRecoveryStatus serves both workers) ---
    void UpdateStatus(const std::string& text) override;
    void SetUpdateProgress(int position) override;
    // Ends the message loop; the window then closes as at any close.
    void TerminateApp() override {
        closingOnItsOwn_ = true;
        Quit();
    }
    // From the start of a scan until its worker has ended, a cancelled one too.
    bool ScanRunning() override { return RecoveryRunning || scanState_ != TScanState::ssIdle; }

    // --- IRecoveryWindow ---
    void StartTimer() override;
    void StopTimer() override;
    void UpdateRecoveryStatus(const std::string& text) override;
    void ResetRecoverButton() override;
    void SetProgress(int position, long double percent) override;
    void SetRecoveryRunning(bool running) override;
    void ScanEnded(const TScanOutcome& outcome) override;
    void ShowNotice(const TScanOutcome& outcome) override;
    // Any thread: the picture goes to the strip's decoder, or is only counted when it is behind.
    void PictureSaved(const std::string& path) override;

    // --- the strip of saved pictures ---
    // A double-click on the strip's item at index (0: the newest): the
    // picture opens in the desktop's viewer, the way the maker's address does.
    void ThumbnailDoubleClick(int index);
    const TThumbnailStrip& Thumbnails() const { return thumbnails_; }
    // Whether a decoded small picture has yet to be handed to the window.
    bool ThumbnailHandOverUnderWay() const;

    // State the forms and the tests read.
    TRecoveryThread* RecoveryThread = nullptr;  // the running scan's worker, or nothing
    TUpdaterThread* UpdaterThread = nullptr;    // not owning, never used after the start
    std::unique_ptr<TMemIniFile> SettingsFile;
    TApFileVersionInformation VersionInfo;
    TLanguageList LanguageList;
    TTextTable CaptionTable, HintTable;  // the active pack's [captions] and [hints]
    std::string LanguageName = "ENGLISH";
    // The selector's tag: -1 while the window's creation fills it, when its
    // selection events are ignored.
    int SelectorTag = 0;
    std::string FontName;
    int MaxItemHeight = 0;
    long double ProgressPercent = 0;
    bool RecoveryRunning = false;
    bool TickBusy = false;
    double ScanStartTime = 0;  // seconds on the clock of Now()

    // Whether a worker exists that has not yet made its last call.
    bool WorkerAlive() const { return scanState_ != TScanState::ssIdle; }
    // Whether a listing of the drives has yet to hand its list over.
    bool DriveListingUnderWay() const { return *listingsUnder_ != 0; }
    // The maker's web address; a build setting.
    static std::string MakerAddress();

protected:
    // What the toolkit gives the rules.
    virtual IControl& Control(const std::string& name) = 0;
    virtual std::optional<std::string> BrowseForFolder(const std::string& prompt) = 0;
    virtual std::optional<std::string> BrowseForImageFile(const std::string& prompt) = 0;
    // Answers true for OK.
    virtual bool MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) = 0;
    // The summary box with its three buttons; closing it otherwise is scClose.
    virtual TSummaryChoice ShowScanSummary(const TScanSummary& summary) = 0;
    // A box that counts seconds down to 0, showing textFor(seconds left) and
    // a button captioned cancelCaption. Answers true when it ran out, false
    // when the user cancelled.
    virtual bool CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                           const std::string& cancelCaption) = 0;
    virtual bool FontInstalled(const std::string& family) = 0;
    // The window takes the typeface; the language selector too, at the
    // window's size unless it is "Tahoma", which keeps the selector's own.
    virtual void ApplyTypeface(const std::string& family) = 0;
    // The window's base font size in points; controls with a font of their own keep theirs.
    virtual void SetFontPoints(int points) = 0;
    // The width in pixels of text in the window's font.
    virtual int TextWidth(const std::string& text) = 0;
    // The toolkit's own texts (dialog buttons, file dialogs) in the language
    // of locale ("de", "pt_BR"), and the window's reading direction.
    virtual void UseToolkitLanguage(const std::string& locale, bool rightToLeft);
    // The controls take the widths their new texts need, mirrored for a
    // right-to-left language (window/FormFit.h).
    virtual void FitControlsToTexts(bool rightToLeft);
    virtual void PlaceProgressBarInStatusBar() = 0;
    virtual void ShowApplicationIcon() = 0;
    // Starts the drive enumeration worker; its hand-over runs
    // RecreateDriveList and then FocusHeaderBand, unless the window is gone.
    virtual void StartupThreadStart();
    // Follows the machine's devices for the window's life; each change
    // calls DevicesChanged.
    virtual void StartDeviceWatch();
    // The keyboard focus to the header band Panel1.
    virtual void FocusHeaderBand() = 0;
    // The height in pixels of text in the language selector's font.
    virtual int SelectorTextHeight(const std::string& text) = 0;
    // The closed language selector's height in pixels.
    virtual void SetSelectorHeight(int height) = 0;
    // Handles the toolkit's events until done() or the timeout.
    virtual void ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) = 0;
    virtual void Quit() = 0;
    // An error of a start-up step, in the toolkit's error box.
    virtual void ShowError(const std::string& text) = 0;
    // The strip of saved pictures as the form draws it: emptied (and shown)
    // at a scan's start, the newest put in front, the oldest taken from the
    // end; beside it the count of those it does not show (empty: none), and
    // its hint, both in the active language.
    virtual void ClearThumbnails() = 0;
    virtual void AddNewestThumbnail(const TThumbnailItem& item) = 0;
    virtual void RemoveOldestThumbnail() = 0;
    virtual void ShowThumbnailTexts(const std::string& notShown, const std::string& hint) = 0;

    // Overridable for tests.
    virtual double Now() const;  // seconds, wall clock
    virtual std::string SettingsFileName() const;
    // Where the settings go while the drive that holds SettingsFileName() is scanned.
    virtual std::string UserSettingsFileName() const;
    virtual TApFileVersionInformation ReadOwnVersion() const;
    virtual TSystemLanguage SystemLanguage() const;
    // The language pack of that identifier; raises EResNotFound.
    virtual TMemIniFile OpenPack(const std::string& identifier) const;
    // dump.ini in the folder the build names.
    virtual std::string DumpFileName() const;
    virtual std::unique_ptr<TRecoveryThread> CreateRecoveryThread(TScanRequest request);
    // The update server and key this build was made with.
    virtual TUpdateSource BuiltInUpdateSource() const;
    // The update worker, suspended; StartUpdateCheck fills and starts it.
    virtual TUpdaterThread* CreateUpdaterThread();
    // The folder the update replaces files in, ending in "/".
    virtual std::string ProgramFolderName() const;
    virtual void OpenAddress(const std::string& address);
    // The folder in the desktop's file manager; the computer off.
    virtual void OpenFolder(const std::string& folder);
    virtual void PowerOff();
    // The icon of a drive item as the form's combo box takes it: a theme
    // icon name here; a form may answer something of its own, such as the
    // path the shell is asked about. pickerItem: the "Disk image file..." item.
    virtual std::string DriveItemIcon(const TDriveEntry& drive, bool pickerItem) const;
    // Why the drive cannot be opened for a scan, as the scan would report
    // it; nothing when it can.
    virtual std::optional<TScanOutcome> OpenProblem(const TDriveEntry& drive);
    // How writing into folder could overwrite the drive's own data, in
    // words; empty when it cannot.
    virtual std::string RoadOntoScannedDrive(const std::string& folder, const TDriveEntry& drive);

    // How long closing waits for a cancelled scan to finish its picture.
    std::chrono::milliseconds CloseWaitTime{5000};
    // How long the power-off at the end of a scan can still be cancelled.
    int PowerOffCountdownSeconds = 60;

private:
    struct TDriveItem {
        TDriveEntry Drive;
        bool PicksImageFile = false;  // the "Disk image file..." item
        bool IsImageFile = false;     // a disk image file, named on the command line or picked
    };

    void RunStartupSteps();
    TSortMode ChosenSortMode();
    std::optional<TOutputFolder> AskForOutputFolder(const TDriveEntry& drive);
    void StartRecovery(const TDriveEntry& drive, TOutputFolder folder);
    void OnWorkerEnded();
    void LockScanInputs(bool locked);
    void ShowDriveItems(int selected);
    void AddImageItem(const std::string& path);
    // Whether the item's device is still the one the list was made from.
    bool DriveIsAsListed(const TDriveItem& item);
    // Tells in a box why the drive cannot be read; true when it can.
    bool DriveCanBeRead(const TDriveEntry& drive);
    static int ItemShowing(const std::vector<TDriveItem>& items, const TDriveEntry& image);
    void OpenSettingsFile();
    bool SettingsFolderIsOnDrive(const std::string& fileName, const TDriveEntry& drive);
    void KeepSettingsOffDrive(const TDriveEntry& drive);
    void WriteSettings();
    void ShowLanguageTexts();

    std::vector<std::string> imageFiles_;
    // Expires with the window, so that a late hand-over of the drive list finds no window.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
    TStartupThread* StartupThread = nullptr;  // not owning; the worker frees itself
    std::vector<TDriveItem> driveItems_;
    int lastDriveIndex_ = -1;
    // Listings may end out of order; an older one never replaces a newer.
    std::atomic<uint64_t> listingsStarted_{0};
    uint64_t listingShown_ = 0;
    std::shared_ptr<std::atomic<int>> listingsUnder_ = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<TDeviceWatch> deviceWatch_;
    // Where the window stands with its scan. The button cancels while
    // scanning; once cancelled, or once the worker has reported its end, the
    // scan is ending until the worker has made its last call.
    enum class TScanState { ssIdle, ssScanning, ssEnding };
    TScanState scanState_ = TScanState::ssIdle;
    // Owned here, as the command line owns its own: a worker never outlives
    // the window it reports to. Kept after its end until the next scan or
    // the close, when its thread is joined.
    std::unique_ptr<TRecoveryThread> worker_;
    bool startingUp_ = false;    // FormCreate's steps run: nothing is written
    bool settingsHeld_ = false;  // nothing is written for the rest of this run
    bool settingsUnsaved_ = false;  // the last write failed
    // How the scan that is ending ended, until its last status takes it.
    std::optional<TScanOutcome> endingScan_;
    bool closingOnItsOwn_ = false;
    bool AskToStopTheScan();
    // How the last scan ended, once it has.
    std::optional<TScanOutcome> lastOutcome_;
    void ShowScanEnd();
    // Where the last scan put its pictures.
    std::string lastFolder_;
    // The window is closing: a scan that ends now gets no summary.
    bool closing_ = false;
    // A worker whose end is still on the stack (its last call chose "Search
    // again"); joined when the next one is put here, or at the close.
    std::unique_ptr<TRecoveryThread> retiring_;
    // The last status shown, in English and with the outcome it reported,
    // so that a change of language shows it anew. Held by value: showing it
    // again replaces it.
    struct TShownStatus {
        std::string Text;
        std::optional<TScanOutcome> Outcome;
    };
    std::optional<TShownStatus> lastStatus_;
    void ShowStatus(const TShownStatus& status);

    TThumbnailStrip thumbnails_;
    // Made at the first scan; lives until the close, which stops it and lets
    // its last hand-over run before it goes.
    std::unique_ptr<TThumbnailDecoder> thumbnailDecoder_;
    void ThumbnailDecoded(TThumbnailItem item, uint64_t passedOver);
    void ShowThumbnailStripTexts();

protected:
    // An empty strip for the scan that starts; each PictureSaved then goes into it.
    void StartThumbnails();
    // No small picture is handed over any more; the one under way is let
    // run on the main thread and the decoder's thread is joined. FormDestroy
    // does it; a form that ends otherwise calls it itself.
    void StopThumbnails();
};

}  // namespace orvella
