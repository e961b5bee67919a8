#include "cli/ConsoleWindow.h"

#include <cstdio>

#include "i18n/TranslateText.h"
#include "recovery/TimeRemaining.h"

namespace orvella {

TConsoleWindow::TConsoleWindow(bool liveLine, std::string programName, std::string source)
    : liveLine_(liveLine), programName_(std::move(programName)), source_(std::move(source)) {}

void TConsoleWindow::StartTimer() {
    startTime_ = std::chrono::steady_clock::now();
    timerRunning_ = true;
    timeText_ = TranslateText("Estimating...");
}

void TConsoleWindow::StopTimer() {
    Tick();
    timerRunning_ = false;
    std::lock_guard<std::mutex> lock(outputLock_);
    ClearLiveLine();
}

void TConsoleWindow::Tick() {
    if (!timerRunning_) return;
    if (RestoredCount != nullptr) finalCount_ = RestoredCount->load();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime_);
    if (const auto remaining = EstimateRemainingSeconds(elapsed.count(), percent_))
        timeText_ = FormatTimeRemaining(*remaining);
    if (!liveLine_) return;

    std::lock_guard<std::mutex> lock(outputLock_);
    std::fprintf(stderr, "\r\033[K%5.1Lf%%  %d %s  %s%s", percent_ > 100 ? 100.0L : percent_, finalCount_,
                 TranslateText("pictures restored").c_str(), timeText_.c_str(),
                 timeText_ == TranslateText("Estimating...") ? "" : TranslateText("left").c_str());
    std::fflush(stderr);
    lineShown_ = true;
}

void TConsoleWindow::ClearLiveLine() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void TConsoleWindow::UpdateRecoveryStatus(const std::string& text, const std::string& detail) {
    status_ = text;
    detail_ = detail;
}

void TConsoleWindow::SetProgress(int, long double percent) { percent_ = percent; }

// A terminal has no message box: the caption is left out, the text goes to stderr.
void TConsoleWindow::ShowNotice(const std::string&, const std::string& text, const std::string& systemDetail) {
    std::lock_guard<std::mutex> lock(outputLock_);
    ClearLiveLine();
    std::fprintf(stderr, "%s: %s: %s%s%s\n", programName_.c_str(), source_.c_str(), text.c_str(),
                 systemDetail.empty() ? "" : " (", systemDetail.empty() ? "" : (systemDetail + ")").c_str());
    noticeShown_ = true;
}

}  // namespace orvella
