#pragma once
// Process privileges: raw volume access, backups and power-off need them
// switched on in the process's token even for an administrator.

#include <string>

namespace orvella {

// Switches the named privilege ("SeShutdownPrivilege") on or off for this
// process. Answers 0 or the system's error; wasEnabled tells whether it was on
// before. A privilege the account does not hold is no error: the call
// succeeds and the privilege stays off. Where the system has no privileges
// (POSIX) it answers 0 with wasEnabled true.
unsigned SetProcessPrivilege(const std::string& name, bool enable, bool& wasEnabled);

// Whether the process runs with the system's administrator rights: root on
// POSIX, an elevated token on Windows.
bool HasAdministratorRights();

// How a user starts the window with those rights, as an English sentence
// that the language packs translate.
const char* HowToStartWithRights();

}  // namespace orvella
