#pragma once
// Who runs the desktop's helpers (a browser, a file manager). Started
// through pkexec, this program runs as root; a browser started from it would
// run as root too, with every page it shows at root's power. Such helpers run
// as the user who asked pkexec to start the program, or not at all.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Name;
    std::string Home;
};

enum class THelperRunAs {
    raThisProcess,  // as this process runs: not root, or root on root's own behalf
    raAccount,      // as the account of the user behind pkexec
    raNobody        // that user cannot be had: start nothing
};

struct THelperIdentity {
    THelperRunAs RunAs = THelperRunAs::raThisProcess;
    TAccount Account;  // for raAccount
};

using TAccountLookup = std::function<std::optional<TAccount>(uid_t)>;

// The decision: effectiveUid is this process's, pkexecUid the text of
// PKEXEC_UID or nullptr when it is not set, lookup the password database.
THelperIdentity DesktopHelperIdentity(uid_t effectiveUid, const char* pkexecUid, const TAccountLookup& lookup);

// The same for this process.
THelperIdentity CurrentDesktopHelperIdentity();

// The password database's entry for uid.
std::optional<TAccount> LookUpAccount(uid_t uid);

// The environment for a helper run as account: environment with HOME, USER
// and LOGNAME taken from the account, everything else kept (the display,
// the language).
std::vector<std::string> HelperEnvironment(const std::vector<std::string>& environment, const TAccount& account);

}  // namespace orvella
