#pragma once
// What the recovery worker needs of a front end. The window and the command
// line implement it; the worker calls it through TThread::Synchronize, so
// every method but ShowNotice runs on the main thread while the worker waits.

#include <cstdint>
#include <string>

#include "recovery/ScanOutcome.h"

namespace orvella {

class IRecoveryWindow {
public:
    virtual ~IRecoveryWindow() = default;

    virtual void StartTimer() = 0;
    // Stops the ticker after one last tick, so the final count is shown.
    virtual void StopTimer() = 0;
    // One of the worker's status texts, in English ("Recovering...",
    // "Recovery completed", "Operation aborted.", "Recovery failed"); the
    // front end words it. The last one of a run follows ScanEnded.
    virtual void UpdateRecoveryStatus(const std::string& text) = 0;
    virtual void ResetRecoverButton() = 0;
    // The progress bar position (whole percent) and the exact share for the estimate.
    virtual void SetProgress(int position, long double percent) = 0;
    virtual void SetRecoveryRunning(bool running) = 0;
    // How the run ended, just before its last status.
    virtual void ScanEnded(const TScanOutcome& outcome) = 0;

    // The source could not be opened: a message box, shown from the worker
    // thread itself (the window stays responsive meanwhile).
    virtual void ShowNotice(const TScanOutcome& outcome) = 0;

    // A picture's file is written (its full path). Called on the worker's own
    // thread, in the middle of the scan: it must not wait for anything.
    virtual void PictureSaved(const std::string& /*path*/) {}
};

}  // namespace orvella
