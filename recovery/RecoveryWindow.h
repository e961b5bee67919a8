#pragma once
// What the recovery worker needs of a front end. The window and the command
// line implement it; the worker calls it through TThread::Synchronize, so
// every method but ShowNotice runs on the main thread while the worker waits.

#include <cstdint>
#include <string>

namespace orvella {

class IRecoveryWindow {
public:
    virtual ~IRecoveryWindow() = default;

    virtual void StartTimer() = 0;
    // Stops the ticker after one last tick, so the final count is shown.
    virtual void StopTimer() = 0;
    // text is English; the front end translates it. detail, when given, is
    // the system's own text for the error that ended the run.
    virtual void UpdateRecoveryStatus(const std::string& text, const std::string& detail = {}) = 0;
    virtual void ResetRecoverButton() = 0;
    // The progress bar position (whole percent) and the exact share for the estimate.
    virtual void SetProgress(int position, long double percent) = 0;
    virtual void SetRecoveryRunning(bool running) = 0;
    // Sectors that stayed unreadable and were read as zeros.
    virtual void ReportUnreadableSectors(uint64_t count) = 0;

    // A message box, shown from the worker thread itself (the window stays
    // responsive meanwhile). caption and text are already translated.
    virtual void ShowNotice(const std::string& caption, const std::string& text, const std::string& systemDetail) = 0;
};

}  // namespace orvella
