#include "platform/RuntimeFolder.h"

namespace orvella {

// Windows drive letters are the system's own and do not move between runs,
// so nothing needs to be carried from one run to the next.
bool WriteRuntimeNote(const std::string&, const std::string&) { return false; }

std::optional<std::string> ReadRuntimeNote(const std::string&) { return std::nullopt; }

}  // namespace orvella
