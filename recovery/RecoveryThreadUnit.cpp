#include "recovery/RecoveryThreadUnit.h"

#include <cmath>
#include <filesystem>

#include "base/Exceptions.h"
#include "base/Stream.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPath.h"
#include "platform/RawDevice.h"
#include "platform/Shell.h"
#include "recovery/DeepScan.h"
#include "recovery/JpegCarver.h"
#include "recovery/PictureSaver.h"

namespace orvella {

TRecoveryThread::TRecoveryThread(bool createSuspended, IRecoveryWindow& window, TScanRequest request)
    : TThread(createSuspended), ShutdownWhenDone(request.ShutdownWhenDone), window_(window),
      request_(std::move(request)) {}

std::string TRecoveryThread::TargetFolder() const { return request_.TargetFolder.Path + "/"; }

void TRecoveryThread::Execute() {
    if (request_.SourcePath.empty()) {
        Terminate();
        return;
    }
    RestoredCount.exchange(0);
    Synchronize([this] { ReportStarted(); });
    Synchronize([this] { ReportProgress(); });

    try {
        StartReport();
        OpenResult = OpenVolume();
        if (OpenResult == orOpened) {
            ScanVolume();
            FlushSavedPictures();
        } else {
            ReportOpenFailure(OpenResult);
        }
    } catch (...) {
        outcome_ = OutcomeOf(std::current_exception());
    }
    RunEndSteps();
}

uint8_t TRecoveryThread::OpenVolume() {
    return OpenRawVolume(request_.SourcePath, request_.ImageSectorSize, RawVolume);
}

void TRecoveryThread::ScanVolume() {
    Scan.OnChunkRead = [this] { Synchronize([this] { ReportProgress(); }); };
    Scan.SetUp(*RawVolume.Handle, RawVolume.Geometry, ChunkSizeOverride, &AbortRequested);

    TMemoryStream pictureStream;
    TPictureSaver saver(TargetFolder(), request_.SourceFilter, request_.SortMode, RestoredCount,
                        &request_.TargetFolder.Folder);
    // The deep stage goes between carver and saver; its reads at random
    // offsets go to the device, beside the scan window's reads ahead.
    const bool jpegWanted = (request_.Kinds & pkJpeg) != 0;
    std::unique_ptr<TDeepStage> deep;
    if (request_.Deep && jpegWanted)
        deep = MakeDeepStage(*RawVolume.Handle, Scan.VolumeSize, request_.MaxPictureSize,
                             [&saver](const TFoundPicture& found) { saver.HandlePicture(found); });
    TJpegCarver carver(Scan, pictureStream, AbortRequested,
                       [&saver, &deep, jpegWanted](TMemoryStream& picture, uint64_t start) {
                           if (deep)
                               deep->Carved(picture, start);
                           else if (jpegWanted)
                               saver.HandlePicture(TFoundPicture{
                                   picture, {TByteRun{start, static_cast<uint64_t>(picture.Size())}}});
                       });
    carver.MaxPictureSize = request_.MaxPictureSize;
    if (report_)
        report_->Source(TReportSource{request_.SourcePath, Scan.VolumeSize, RawVolume.Handle->SectorSize()});
    const std::string targetFolder = TargetFolder();
    saver.OnSaved = [this, &targetFolder](const TSavedPicture& picture) {
        if (report_) report_->Picture(picture);
        // In the system's own spelling: it goes to the desktop's viewer.
        std::filesystem::path saved = PathFromUtf8(targetFolder + picture.Name);
        window_.PictureSaved(Utf8FromPath(saved.make_preferred()));
    };
    if (deep) carver.OnGivenUp = [&deep](TMemoryStream& picture, uint64_t start) { deep->GivenUp(picture, start); };
    TOtherKindsProbe otherKinds(*RawVolume.Handle, Scan.VolumeSize, request_.Kinds,
                                [&saver](const TFoundPicture& file) { saver.HandlePicture(file); });
    if ((request_.Kinds & (pkRaw | pkHeic)) != 0) carver.OtherKinds = &otherKinds;
    struct TCountNotWhole {
        const TOtherKindsProbe& probe;
        int32_t& count;
        ~TCountNotWhole() { count = probe.FilesNotWhole(); }
    } notWhole{otherKinds, filesNotWhole_};
    // Counted as the scan goes, so that a scan that fails still tells them.
    struct TCountSaved {
        const TPictureSaver& saver;
        TRecoveryThread& thread;
        ~TCountSaved() {
            thread.passedOver_ = saver.PassedOver();
            thread.joined_ = saver.JoinedSaved();
            thread.partial_ = saver.PartialSaved();
        }
    } counted{saver, *this};
    carver.Run();
}

// The report is begun before the volume is opened, so that it tells of a
// scan whatever became of it.
void TRecoveryThread::StartReport() {
    if (request_.Report.File)
        report_ = std::make_unique<TDfxmlReport>(std::move(request_.Report.File), request_.Report.Creator);
}

// Written to its end before the front end learns how the scan ended, so that
// the end can say whether the report is whole.
void TRecoveryThread::EndReport() {
    if (!report_) return;
    report_->End(outcome_);
    outcome_.ReportError = report_->WriteError();
    report_.reset();
}

// "Recovery completed" promises pictures on the disk, not in a cache that a
// pulled plug or a pulled stick would lose. A run that saved nothing has
// nothing to wait for.
void TRecoveryThread::FlushSavedPictures() {
    if (AbortRequested || RestoredCount.load() == 0) return;
    const std::string& folder = request_.TargetFolder.Path;
    try {
        if (request_.TargetFolder.Folder.Valid()) {
            FlushFileSystem(request_.TargetFolder.Folder);
            return;
        }
        std::string problem;
        const auto resolved = ResolveFolderPath(folder, problem);
        if (!resolved) throw EScanFailure::OfProblem(TScanFailure::sfCannotFlush, folder, problem);
        FlushFileSystem(TFolderHandle::Open(*resolved));
    } catch (const EOSError& e) {
        throw EScanFailure::OfSystem(TScanFailure::sfCannotFlush, e.ErrorCode(), folder);
    }
}

void TRecoveryThread::ReportOpenFailure(uint8_t openResult) {
    outcome_.End = TScanEnd::seFailed;
    outcome_.Failure = openResult == orNoMedium ? TScanFailure::sfNoMedium : TScanFailure::sfCannotOpenSource;
    outcome_.Path = request_.SourcePath;
    outcome_.SystemError = RawVolume.OpenError;
    outcome_.SystemText = RawVolume.OpenErrorText();
    Synchronize([this] { ReportFailed(); });
    // Nothing was read: neither the power-off nor the folder follows.
    AbortRequested = true;
    window_.ShowNotice(outcome_);
}

void TRecoveryThread::RunEndSteps() {
    Scan.StopReading();  // before the volume closes below
    outcome_.UnreadableSectors = Scan.UnreadableSectors();
    outcome_.PicturesSaved = RestoredCount.load();
    outcome_.PicturesPassedOver = passedOver_;
    outcome_.PicturesJoined = joined_;
    outcome_.PicturesPartial = partial_;
    outcome_.FilesNotWhole = filesNotWhole_;
    // An error that ended the scan is a failure, never "completed"; the
    // pictures saved so far stay where they are.
    if (!outcome_.Failed() && AbortRequested) outcome_.End = TScanEnd::seCancelled;
    EndReport();
    Synchronize([this] { window_.ScanEnded(outcome_); });
    switch (outcome_.End) {
        case TScanEnd::seCompleted:
            Scan.ProgressPercent = 100;
            Synchronize([this] { ReportProgress(); });
            Synchronize([this] { ReportCompleted(); });
            break;
        case TScanEnd::seCancelled: Synchronize([this] { ReportAborted(); }); break;
        case TScanEnd::seFailed: Synchronize([this] { ReportRunFailed(); }); break;
    }

    RawVolume.Handle.reset();  // closes the volume

    if (outcome_.Completed() && ShutdownWhenDone) PowerOffComputer();
    if (!AbortRequested && !ShutdownWhenDone && request_.OpenFolderWhenDone) OpenFolderInDesktop(TargetFolder());
}

TScanOutcome TRecoveryThread::OutcomeOf(const std::exception_ptr& error) {
    TScanOutcome outcome;
    outcome.End = TScanEnd::seFailed;
    outcome.Failure = TScanFailure::sfUnexpected;
    try {
        std::rethrow_exception(error);
    } catch (const EScanFailure& e) {
        outcome = e.Failure();
    } catch (const std::bad_alloc&) {
        outcome.Failure = TScanFailure::sfOutOfMemory;
    } catch (const EOSError& e) {
        outcome.SystemError = e.ErrorCode();
        outcome.SystemText = e.what();
    } catch (const std::exception& e) {
        outcome.SystemText = e.what();
    } catch (...) {
    }
    return outcome;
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

void TRecoveryThread::ReportRunFailed() {
    window_.StopTimer();
    StatusText = "Recovery failed";
    window_.UpdateRecoveryStatus(StatusText);
    window_.ResetRecoverButton();
    window_.SetRecoveryRunning(false);
}

}  // namespace orvella
