#pragma once
// The command line's side of a scan: a live progress line on stderr and a
// record of how the run ended.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "recovery/RecoveryWindow.h"

namespace orvella {

class TConsoleWindow : public IRecoveryWindow {
public:
    TConsoleWindow(bool liveLine, std::string programName, std::string source);

    // The worker's count, read by the ticker while the scan runs.
    const std::atomic<int32_t>* RestoredCount = nullptr;

    // One tick: redraws the live line (main thread).
    void Tick();

    void StartTimer() override;
    void StopTimer() override;
    void UpdateRecoveryStatus(const std::string&) override {}
    void ResetRecoverButton() override {}
    void SetProgress(int position, long double percent) override;
    void SetRecoveryRunning(bool) override {}
    void ScanEnded(const TScanOutcome& outcome) override { outcome_ = outcome; }
    void ShowNotice(const TScanOutcome& outcome) override;

    // How the run ended; nothing while it runs.
    const std::optional<TScanOutcome>& Outcome() const { return outcome_; }

private:
    void ClearLiveLine();

    bool liveLine_;
    std::string programName_;
    std::string source_;
    std::mutex outputLock_;  // the notice comes from the worker thread
    bool timerRunning_ = false;
    bool lineShown_ = false;
    std::chrono::steady_clock::time_point startTime_;
    long double percent_ = 0;
    int32_t count_ = 0;
    std::string timeText_;
    bool estimated_ = false;
    std::optional<TScanOutcome> outcome_;
};

}  // namespace orvella
