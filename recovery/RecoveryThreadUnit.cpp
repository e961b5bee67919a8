#include "recovery/RecoveryThreadUnit.h"

#include <cmath>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "i18n/TranslateText.h"
#include "platform/AtomicFile.h"
#include "platform/Privilege.h"
#include "platform/RawDevice.h"
#include "platform/FolderPath.h"
#include "platform/Shell.h"
#include "recovery/JpegCarver.h"
#include "recovery/PictureSaver.h"

namespace orvella {

TRecoveryThread::TRecoveryThread(bool createSuspended, IRecoveryWindow& window)
    : TThread(createSuspended), window_(window) {}

void TRecoveryThread::Execute() {
    if (SourcePath.empty()) {
        Terminate();
        return;
    }
    RestoredCount.exchange(0);
    Synchronize([this] { ReportStarted(); });
    Synchronize([this] { ReportProgress(); });

    std::exception_ptr error;
    try {
        OpenResult = OpenVolume();
        if (OpenResult == orOpened) {
            ScanVolume();
            FlushSavedPictures();
        } else {
            ReportOpenFailure(OpenResult);
        }
    } catch (...) {
        error = std::current_exception();
    }
    RunEndSteps(error);
    if (error) std::rethrow_exception(error);  // kept by the thread, shown by nobody
}

uint8_t TRecoveryThread::OpenVolume() { return OpenRawVolume(SourcePath, ImageSectorSize, RawVolume); }

void TRecoveryThread::ScanVolume() {
    Scan.OnChunkRead = [this] { Synchronize([this] { ReportProgress(); }); };
    Scan.SetUp(*RawVolume.Handle, RawVolume.Geometry, ChunkSizeOverride, &AbortRequested);

    TMemoryStream pictureStream;
    TPictureSaver saver(TargetFolder, SourceFilter, SortMode, RestoredCount, &TargetFolderHandle);
    TJpegCarver carver(Scan, pictureStream, AbortRequested,
                       [&saver](TMemoryStream& picture) { saver.HandlePicture(picture); });
    carver.MaxPictureSize = MaxPictureSize;
    carver.Run();
}

// "Recovery completed" promises pictures on the disk, not in a cache that a
// pulled plug or a pulled stick would lose. A run that saved nothing has
// nothing to wait for.
void TRecoveryThread::FlushSavedPictures() {
    if (AbortRequested || RestoredCount.load() == 0) return;
    if (TargetFolderHandle.Valid()) {
        FlushFileSystem(TargetFolderHandle);
        return;
    }
    if (TargetFolder.empty()) return;
    std::string folder = TargetFolder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string problem;
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) throw Exception("Cannot write \"" + folder + "\" to its disk: " + problem);
    FlushFileSystem(TFolderHandle::Open(*resolved));
}

void TRecoveryThread::ReportOpenFailure(uint8_t openResult) {
    Synchronize([this] { ReportFailed(); });
    AbortRequested = true;
    const std::string text = openResult == orNoMedium ? "Please insert a disk. The drive is empty!"
                                                      : "Please check the disk. The drive can't be read!";
    std::string message = TranslateText(text);
    // Without root a whole drive answers "permission denied": say what helps.
    // Root refused by a security policy is told the system's reason alone.
    if (IsAccessDeniedError(RawVolume.OpenError) && !HasAdministratorRights()) {
        message += ' ';
        message += TranslateText("Reading whole drives needs administrator rights.");
    }
    window_.ShowNotice(TranslateText("Important notice."), message, RawVolume.OpenErrorText());
}

void TRecoveryThread::RunEndSteps(const std::exception_ptr& error) {
    Scan.StopReading();  // before the volume closes below
    if (Scan.UnreadableSectors() != 0) {
        const uint64_t count = Scan.UnreadableSectors();
        Synchronize([this, count] { window_.ReportUnreadableSectors(count); });
    }
    // An error that ended the scan is a failure, never "completed"; the
    // pictures saved so far stay where they are.
    if (error) {
        const std::string detail = ErrorText(error);
        Synchronize([this, &detail] { ReportRunFailed(detail); });
    } else if (!AbortRequested) {
        Scan.ProgressPercent = 100;
        Synchronize([this] { ReportProgress(); });
        Synchronize([this] { ReportCompleted(); });
    } else {
        Synchronize([this] { ReportAborted(); });
    }

    RawVolume.Handle.reset();  // closes the volume

    const bool completed = !error && !AbortRequested;
    if (completed && ShutdownWhenDone) PowerOffComputer();
    if (!AbortRequested && !ShutdownWhenDone && OpenFolderWhenDone) OpenFolderInDesktop(TargetFolder);
}

std::string TRecoveryThread::ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EOSError& e) {
        return e.what();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// --- report methods, on the main thread ---

void TRecoveryThread::ReportStarted() {
    window_.SetRecoveryRunning(true);
    window_.StartTimer();
    StatusText = "Recovering...";
    window_.UpdateRecoveryStatus(StatusText);
}

void TRecoveryThread::ReportProgress() {
    // The bar takes the nearest whole percent, halves to the even neighbour.
    const int position = static_cast<int>(std::nearbyint(static_cast<double>(Scan.ProgressPercent)));
    window_.SetProgress(position, Scan.ProgressPercent);
}

void TRecoveryThread::ShowStatus() { window_.UpdateRecoveryStatus(StatusText); }

void TRecoveryThread::ReportAborted() {
    window_.StopTimer();
    Scan.ProgressPercent = 0;
    ReportProgress();
    StatusText = "Operation aborted.";
    ShowStatus();
    window_.ResetRecoverButton();
    window_.SetRecoveryRunning(false);
}

void TRecoveryThread::ReportCompleted() {
    window_.StopTimer();
    StatusText = "Recovery completed";
    window_.UpdateRecoveryStatus(StatusText);
    window_.ResetRecoverButton();
    window_.SetRecoveryRunning(false);
}

void TRecoveryThread::ReportFailed() {
    ReportAborted();
    StatusText = "Recovery failed";
    window_.UpdateRecoveryStatus(StatusText);
    window_.ResetRecoverButton();
    window_.SetRecoveryRunning(false);
}

void TRecoveryThread::ReportRunFailed(const std::string& detail) {
    window_.StopTimer();
    StatusText = "Recovery failed";
    window_.UpdateRecoveryStatus(StatusText, detail);
    window_.ResetRecoverButton();
    window_.SetRecoveryRunning(false);
}

}  // namespace orvella
