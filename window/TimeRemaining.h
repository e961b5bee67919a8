#pragma once
// The time-remaining estimate of a running scan.

#include <optional>
#include <string>

namespace orvella {

// From the whole seconds elapsed and the share done, the seconds still to go:
// elapsed / percent * 100 - elapsed, rounded half to even, never below 0.
// Nothing (the caller keeps showing "Estimating...") before the first
// progress: while percent is 0, or while no whole second has passed and the
// scan is not done; also nothing when the value does not fit.
std::optional<long long> EstimateRemainingSeconds(long long elapsedSeconds, long double percent);

// "%d h %d m %d s " of the seconds in the active language, with all the
// hours: a scan of a large disk can take days, and 28 hours must not show as 4.
std::string FormatTimeRemaining(long long seconds);

}  // namespace orvella
