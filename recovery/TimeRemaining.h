#pragma once
// The time-remaining estimate of a running scan.

#include <optional>
#include <string>

namespace orvella {

// From the whole seconds elapsed (hours wrap at 24) and the share done, the
// seconds still to go: elapsed / percent * 100 - elapsed, rounded half to
// even. Nothing when percent is 0 or the value does not fit.
std::optional<long long> EstimateRemainingSeconds(long long elapsedSeconds, long double percent);

// "%d h %d m %d s " of the seconds; the hours wrap at 24, no days are shown.
std::string FormatTimeRemaining(long long seconds);

}  // namespace orvella
