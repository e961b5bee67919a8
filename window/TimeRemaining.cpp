#include "window/TimeRemaining.h"

#include <cfenv>
#include <cmath>

#include "i18n/Placeholders.h"
#include "i18n/TranslateText.h"

namespace orvella {

std::optional<long long> EstimateRemainingSeconds(long long elapsedSeconds, long double percent) {
    if (!(percent > 0)) return std::nullopt;
    // At the very start the first chunk is in but no time has passed: an
    // estimate of 0 would be a lie.
    if (elapsedSeconds <= 0 && percent < 100) return std::nullopt;
    const long double secs = static_cast<long double>(elapsedSeconds < 0 ? 0 : elapsedSeconds);
    const long double remaining = secs / percent * 100.0L - secs;
    if (!std::isfinite(remaining) || std::fabs(remaining) >= 9.2e18L) return std::nullopt;
    // Past 100 percent (the geometry may describe less than the volume yields)
    // nothing is left to wait for.
    if (remaining <= 0) return 0;
    std::fesetround(FE_TONEAREST);
    return std::llrint(remaining);
}

std::string FormatTimeRemaining(long long seconds) {
    if (seconds < 0) seconds = 0;
    return FillPlaceholders(TranslateText("%d h %d m %d s"), {seconds / 3600, seconds / 60 % 60, seconds % 60}) + " ";
}

}  // namespace orvella
