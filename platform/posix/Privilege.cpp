#include "platform/Privilege.h"

#include <unistd.h>

namespace orvella {

// Rights on POSIX come with the account (root, or a group for disks); there
// is nothing to switch on in a running process.
unsigned SetProcessPrivilege(const std::string&, bool, bool& wasEnabled) {
    wasEnabled = true;
    return 0;
}

bool HasAdministratorRights() { return geteuid() == 0; }

// The menu entry starts the window through pkexec, which asks for the password.
const char* HowToStartWithRights() {
    return "Close Orvella and start it again from its menu entry, which asks for the administrator password, or "
           "with: sudo orvella";
}

}  // namespace orvella
