#include "cli/ConsoleWindow.h"

#include <cstdio>

#include "i18n/Placeholders.h"
#include "i18n/TranslateText.h"
#include "window/ScanWording.h"
#include "window/TimeRemaining.h"

namespace orvella {

TConsoleWindow::TConsoleWindow(bool liveLine, std::string programName, std::string source)
    : liveLine_(liveLine), programName_(std::move(programName)), source_(std::move(source)) {}

void TConsoleWindow::StartTimer() {
    startTime_ = std::chrono::steady_clock::now();
    timerRunning_ = true;
    estimated_ = false;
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
    if (RestoredCount != nullptr) count_ = RestoredCount->load();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - startTime_);
    if (const auto remaining = EstimateRemainingSeconds(elapsed.count(), percent_)) {
        timeText_ = FormatTimeRemaining(*remaining);
        estimated_ = true;
    }
    if (!liveLine_) return;

    std::lock_guard<std::mutex> lock(outputLock_);
    // The count is a placeholder of the text, so that a language can put it
    // where its grammar wants it; the key also differs from "Pictures
    // restored" by more than letter case, which TranslateText ignores.
    const std::string restored = FillPlaceholders(TranslateText("%d pictures restored"), {count_});
    std::fprintf(stderr, "\r\033[K%5.1Lf%%  %s  %s%s", percent_ > 100 ? 100.0L : percent_, restored.c_str(),
                 timeText_.c_str(),
                 estimated_ ? TranslateText("left").c_str() : "");
    std::fflush(stderr);
    lineShown_ = true;
}

void TConsoleWindow::ClearLiveLine() {
    if (!lineShown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    lineShown_ = false;
}

void TConsoleWindow::SetProgress(int, long double percent) { percent_ = percent; }

// A terminal has no message box: the caption is left out, the text goes to stderr.
void TConsoleWindow::ShowNotice(const TScanOutcome& outcome) {
    const std::string text = OpenFailureText(outcome, TFrontEnd::feCommandLine);
    std::lock_guard<std::mutex> lock(outputLock_);
    ClearLiveLine();
    std::fprintf(stderr, "%s: %s: %s\n", programName_.c_str(), source_.c_str(), text.c_str());
}

}  // namespace orvella
