/*
 * Turns an errno value into the C library's message text.
 */
#include <cstring>

#include "base/Exceptions.h"

namespace orvella {

std::string SystemErrorText(int errorCode) { return std::strerror(errorCode); }

}  // namespace orvella
