#pragma once
// Starting a program as another account, from root.

#include <string>
#include <vector>

#include "platform/posix/DesktopUser.h"

namespace orvella {

// Starts argv[0] (looked up in PATH) with its arguments as account: its
// groups, its uid, HOME, USER and LOGNAME from its entry, none of this
// process's files beyond the three standard ones. Does not wait for it.
// Answers whether the program runs; false when the account could not be
// taken on or the program not started, and nothing runs then.
bool StartDetachedAs(const TAccount& account, const std::vector<std::string>& argv);

}  // namespace orvella
