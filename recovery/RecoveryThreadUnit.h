#pragma once
// TRecoveryThread: one scan of one volume on a worker thread. It opens the
// volume, carves every picture out of it, hands each to the saver, and
// reports its start, progress and outcome to the front end.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Thread.h"
#include "recovery/DfxmlReport.h"
#include "recovery/JpegCarver.h"
#include "recovery/RawVolume.h"
#include "recovery/RecoveryWindow.h"
#include "recovery/ScanOutcome.h"
#include "recovery/ScanRequest.h"
#include "recovery/ScanWindow.h"

namespace orvella {

class TRecoveryThread : public TThread {
public:
    TRecoveryThread(bool createSuspended, IRecoveryWindow& window, TScanRequest request);
    ~TRecoveryThread() override = default;

    const TScanRequest& Request() const { return request_; }

    // Shared with the front end while the scan runs.
    std::atomic<bool> ShutdownWhenDone{false};  // starts as the request's; the user may change it
    std::atomic<bool> AbortRequested{false};
    std::atomic<int32_t> RestoredCount{0};

    // How the run ended; read it once the worker has ended (OnTerminate, WaitFor).
    const TScanOutcome& Outcome() const { return outcome_; }

    // Tests only: a smaller chunk makes multi-chunk cases cheap.
    int32_t ChunkSizeOverride = 0;

protected:
    void Execute() override;
    // Opens the request's source into RawVolume; tests put an in-memory volume there instead.
    virtual uint8_t OpenVolume();

    TRawVolume RawVolume;

private:
    // The output folder as shown and opened in the file manager, ending in a separator.
    std::string TargetFolder() const;
    void ScanVolume();
    void FlushSavedPictures();
    void StartReport();
    void EndReport();
    void ReportOpenFailure(uint8_t openResult);
    void RunEndSteps();
    static TScanOutcome OutcomeOf(const std::exception_ptr& error);

    // Report methods; they run on the main thread.
    void ReportStarted();
    void ReportProgress();
    void ShowStatus();
    void ReportAborted();
    void ReportCompleted();
    void ReportFailed();
    void ReportRunFailed();

    IRecoveryWindow& window_;
    TScanRequest request_;
    TScanOutcome outcome_;
    int32_t passedOver_ = 0;
    int32_t joined_ = 0;
    int32_t partial_ = 0;
    int32_t filesNotWhole_ = 0;
    std::string StatusText;
    uint8_t OpenResult = 0;
    TScanWindow Scan;
    std::unique_ptr<TDfxmlReport> report_;  // while the scan runs, when one was asked for
};

}  // namespace orvella
