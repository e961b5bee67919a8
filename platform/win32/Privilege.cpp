/*
 * Turns one named privilege on or off in the process token and reports its earlier state, tells
 * whether the process runs elevated, and supplies the text that tells the user how to start with
 * rights.
 */
#include "platform/Privilege.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace orvella {

unsigned SetProcessPrivilege(const std::string& name, bool enable, bool& wasEnabled) {
    // wasEnabled stays true on any return before an adjustment succeeds; the result is 0 or the
    // system's error code.
    wasEnabled = true;
    // The high bit of the version marks a system without process tokens.
    if (GetVersion() > 0x80000000u) return 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), MAXIMUM_ALLOWED, &token)) return GetLastError();
    unsigned result = 0;
    TOKEN_PRIVILEGES wanted{};
    if (!LookupPrivilegeValueW(nullptr, WideFromUtf8(name).c_str(), &wanted.Privileges[0].Luid)) {
        result = GetLastError();
    } else {
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
        TOKEN_PRIVILEGES previous{};
        DWORD returned = 0;
        if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &returned)) {
            result = GetLastError();
        } else {
            // The previous state lists only what changed: an empty list means
            // the privilege already stood as asked.
            wasEnabled = previous.PrivilegeCount == 0 ? enable
                                                      : (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    CloseHandle(token);
    return result;
}

// True only when the token reports elevation; failing to open or query the token counts as not
// elevated.
bool HasAdministratorRights() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &returned) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

const char* HowToStartWithRights() {
    return "Close Orvella, right-click it and choose \"Run as administrator\".";
}

}  // namespace orvella
