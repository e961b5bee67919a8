// The once-a-second ticker: restored count and time remaining.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FakeForm.h"

using namespace orvella;
using namespace orvella::test;

namespace {

struct TickerFixture : ::testing::Test {
    TickerFixture() : form((std::filesystem::path(::testing::TempDir()) / "ticker.ini").string()) {}
    // The label after one tick at `elapsed` seconds and `percent` done.
    std::string TickAt(double elapsed, long double percent) {
        form.ScanStartTime = 1000;
        form.Clock = 1000 + elapsed;
        form.ProgressPercent = percent;
        form.Fake("lblElapsedTime").caption = "Estimating...";
        form.tmrElapsedTimeTickerTimer();
        return form.Fake("lblElapsedTime").caption;
    }
    TFakeForm form;
};

}  // namespace

TEST_F(TickerFixture, TimeRemainingTable) {
    const struct {
        double elapsed;
        long double percent;
        const char* label;
    } rows[] = {
        {60, 25, "0 h 3 m 0 s "},
        {90, 50, "0 h 1 m 30 s "},
        {90.9, 50, "0 h 1 m 30 s "},         // milliseconds are dropped
        {10000, 10, "25 h 0 m 0 s "},        // a large disk: hours do not wrap at a day
        {3600, 1, "99 h 0 m 0 s "},
        {60, 100, "0 h 0 m 0 s "},
        {60, 130, "0 h 0 m 0 s "},           // past 100 percent: never negative
        {1, 3, "0 h 0 m 32 s "},             // 32.33 rounds down
        {5, 8, "0 h 0 m 58 s "},             // 57.5 rounds to the even neighbour
        {60, 0, "Estimating..."},            // nothing to estimate yet
        {-30, 50, "Estimating..."},           // a clock set back gives no estimate
    };
    for (const auto& row : rows) EXPECT_EQ(TickAt(row.elapsed, row.percent), row.label) << row.elapsed << " s at " << static_cast<double>(row.percent);
}

TEST_F(TickerFixture, ShowsTheWorkersCountAndSkipsABusyTick) {
    TRecoveryThread worker(true, form, TScanRequest{});
    worker.RestoredCount = 42;
    form.RecoveryThread = &worker;
    TickAt(60, 25);
    EXPECT_EQ(form.Fake("lblRestoredCount").caption, "42 ");

    worker.RestoredCount = 43;
    form.TickBusy = true;
    EXPECT_EQ(TickAt(90, 50), "Estimating...");
    EXPECT_EQ(form.Fake("lblRestoredCount").caption, "42 ");
    form.RecoveryThread = nullptr;
}

TEST_F(TickerFixture, StartAndStopRunTheTimerAndStopTicksOnceMore) {
    form.Clock = 5000;
    form.StartTimer();
    EXPECT_TRUE(form.Fake("tmrElapsedTimeTicker").enabled);
    EXPECT_EQ(form.ScanStartTime, 5000);
    form.ProgressPercent = 50;
    form.Clock = 5120;
    form.StopTimer();
    EXPECT_FALSE(form.Fake("tmrElapsedTimeTicker").enabled);
    EXPECT_EQ(form.Fake("lblElapsedTime").caption, "0 h 2 m 0 s ");
}
