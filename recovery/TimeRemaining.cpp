/*
 * Estimates and formats a scan's remaining time from the seconds elapsed and the percent done.
 */
#include "recovery/TimeRemaining.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvella {

std::optional<long long> EstimateRemainingSeconds(long long elapsedSeconds, long double percent) {
    if (percent == 0) return std::nullopt;
    const long long secs = elapsedSeconds % 86400;  // the elapsed time of day
    // Remaining is elapsed times (100 - percent) / percent: 600 s at 25 percent gives 2400 - 600 =
    // 1800 s.
    const long double remaining = static_cast<long double>(secs) / percent * 100.0L - static_cast<long double>(secs);
    // Infinities or NaN from a tiny percent, and values near the long long limits, give nothing
    // instead of reaching llrint.
    if (!std::isfinite(remaining) || std::fabs(remaining) >= 9.2e18L) return std::nullopt;
    std::fesetround(FE_TONEAREST);
    return std::llrint(remaining);
}

std::string FormatTimeRemaining(long long seconds) {
    // Past 100 percent the estimate turns negative; nothing is left to wait for.
    if (seconds < 0) seconds = 0;
    const long long timeOfDay = seconds % 86400;
    char text[64];
    std::snprintf(text, sizeof text, "%d h %d m %d s ", static_cast<int>(timeOfDay / 3600),
                  static_cast<int>(timeOfDay / 60 % 60), static_cast<int>(timeOfDay % 60));
    return text;
}

}  // namespace orvella
