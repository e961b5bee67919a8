#pragma once
// The command line's side of a scan: a live progress line on stderr and a
// record of how the run ended.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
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
    void UpdateRecoveryStatus(const std::string& text, const std::string& detail) override;
    void ResetRecoverButton() override {}
    void SetProgress(int position, long double percent) override;
    void SetRecoveryRunning(bool) override {}
    void ReportUnreadableSectors(uint64_t count) override { unreadableSectors_ = count; }
    void ShowNotice(const std::string& caption, const std::string& text, const std::string& systemDetail) override;

    const std::string& Status() const { return status_; }
    const std::string& StatusDetail() const { return detail_; }
    bool NoticeShown() const { return noticeShown_; }
    int32_t FinalCount() const { return finalCount_; }
    uint64_t UnreadableSectors() const { return unreadableSectors_; }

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
    std::string timeText_ = "Estimating...";
    std::string status_;
    std::string detail_;
    std::atomic<bool> noticeShown_{false};
    int32_t finalCount_ = 0;
    uint64_t unreadableSectors_ = 0;
};

}  // namespace orvella
