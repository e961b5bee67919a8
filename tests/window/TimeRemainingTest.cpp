#include <gtest/gtest.h>

#include "window/TimeRemaining.h"

using namespace orvella;

TEST(TimeRemaining, EstimatesFromTheWholeElapsedTimeAndShowsAllTheHours) {
    const struct {
        long long elapsed;
        long double percent;
        const char* shown;  // nullptr: still "Estimating..."
    } cases[] = {
        {60, 25, "0 h 3 m 0 s "},
        {90, 50, "0 h 1 m 30 s "},
        {36000, 26.3157894736842105L, "28 h 0 m 0 s "},  // 10 TB at 100 MB/s, ten hours in
        {90000, 50, "25 h 0 m 0 s "},                      // elapsed past a day counts whole
        {1, 1e-6L, "27777 h 46 m 39 s "},
        {3600, 150, "0 h 0 m 0 s "},  // the geometry undersold the volume: never negative
        {5, 100, "0 h 0 m 0 s "},
        {0, 100, "0 h 0 m 0 s "},     // a scan done within its first second
        {0, 0.04L, nullptr},          // the first chunk is in, but no time has passed yet
        {120, 0, nullptr},
    };
    for (const auto& c : cases) {
        const auto remaining = EstimateRemainingSeconds(c.elapsed, c.percent);
        if (c.shown == nullptr) {
            EXPECT_FALSE(remaining) << c.elapsed << " s at " << static_cast<double>(c.percent) << " %";
            continue;
        }
        ASSERT_TRUE(remaining) << c.elapsed << " s at " << static_cast<double>(c.percent) << " %";
        EXPECT_EQ(FormatTimeRemaining(*remaining), c.shown) << c.elapsed;
    }
}
