#include "base/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace orvella {

std::string SystemErrorText(int errorCode) { return std::strerror(errorCode); }

EOSError::EOSError(int errorCode, const std::string& context)
    : Exception(context.empty() ? SystemErrorText(errorCode) : context + ": " + SystemErrorText(errorCode)),
      errorCode_(errorCode) {}

std::string EOSError::SystemText() const { return SystemErrorText(errorCode_); }

void RaiseLastOSError(const std::string& context) { throw EOSError(errno, context); }

}  // namespace orvella
