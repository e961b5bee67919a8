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

}  // namespace orvella
