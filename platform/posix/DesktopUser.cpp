/*
 * Decides which account the desktop's helpers run as and prepares their environment.
 * DesktopHelperIdentity takes the effective uid, the PKEXEC_UID text and a lookup function as
 * arguments, and CurrentDesktopHelperIdentity supplies this process's values and LookUpAccount;
 * HelperEnvironment then sets HOME, USER and LOGNAME for an raAccount result.
 */
#include "platform/posix/DesktopUser.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace orvella {

namespace {

// A uid written in decimal, nothing else; (uid_t)-1 names nobody.
std::optional<uid_t> ParseUid(const char* text) {
    // "1000" gives 1000; "", " 1000", "+1000" and "1x" give nothing. The limit is checked after
    // each digit, so the 64-bit value cannot overflow, and a value reaching uid_t's maximum is
    // refused.
    if (text == nullptr || *text == '\0') return std::nullopt;
    unsigned long long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value >= std::numeric_limits<uid_t>::max()) return std::nullopt;
    }
    return static_cast<uid_t>(value);
}

}  // namespace

THelperIdentity DesktopHelperIdentity(uid_t effectiveUid, const char* pkexecUid, const TAccountLookup& lookup) {
    THelperIdentity identity;
    // Not root, or root without PKEXEC_UID: helpers run as this process does.
    if (effectiveUid != 0 || pkexecUid == nullptr) return identity;
    const std::optional<uid_t> uid = ParseUid(pkexecUid);
    if (uid && *uid == 0) return identity;
    // From here on, every failure leaves raNobody: an unparsable uid, no password entry, a
    // mismatched uid or an empty name.
    identity.RunAs = THelperRunAs::raNobody;
    if (!uid) return identity;
    const std::optional<TAccount> account = lookup(*uid);
    if (!account || account->Uid != *uid || account->Name.empty()) return identity;
    identity.RunAs = THelperRunAs::raAccount;
    identity.Account = *account;
    return identity;
}

THelperIdentity CurrentDesktopHelperIdentity() {
    return DesktopHelperIdentity(geteuid(), std::getenv("PKEXEC_UID"), LookUpAccount);
}

std::optional<TAccount> LookUpAccount(uid_t uid) {
    // sysconf may answer -1, and then 16384 bytes are tried. On ERANGE the buffer doubles up to 1
    // MiB; any other failure, or no entry, leaves found null and answers nothing.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr) return std::nullopt;
    return TAccount{found->pw_uid, found->pw_gid, found->pw_name ? found->pw_name : "",
                    found->pw_dir ? found->pw_dir : ""};
}

std::vector<std::string> HelperEnvironment(const std::vector<std::string>& environment, const TAccount& account) {
    std::vector<std::string> result;
    for (const std::string& entry : environment) {
        // An entry without '=' is taken whole as its name. Every copy of the three names is
        // dropped, so the account's values below are the only ones.
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "HOME" && name != "USER" && name != "LOGNAME") result.push_back(entry);
    }
    result.push_back("HOME=" + account.Home);
    result.push_back("USER=" + account.Name);
    result.push_back("LOGNAME=" + account.Name);
    return result;
}

}  // namespace orvella
