#pragma once
// What the update worker needs of a front end. The worker calls every
// method through TThread::Synchronize, so each runs on the main thread while
// the worker waits.

#include <string>

namespace orvella {

class IUpdateWindow {
public:
    virtual ~IUpdateWindow() = default;

    // The status bar's text; text is English and the front end translates it.
    virtual void UpdateStatus(const std::string& text) = 0;
    // The status bar's text and the status label. Declared as the recovery
    // worker's window declares it, so one method serves both workers.
    virtual void UpdateRecoveryStatus(const std::string& text) = 0;
    // The progress bar's position, 0 to 100.
    virtual void SetUpdateProgress(int position) = 0;
    // Ends the program as any close of the window does.
    virtual void TerminateApp() = 0;
    // Whether a scan is under way (started and not yet ended). An update is
    // installed only when none is: ending the program would cut it short.
    // While one runs, the scan owns the status bar and the progress bar.
    virtual bool ScanRunning() = 0;
};

}  // namespace orvella
