#include "base/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace orvella {

namespace {
std::string DescribeError(int errorCode) { return std::strerror(errorCode); }
}  // namespace

EOSError::EOSError(int errorCode, const std::string& context)
    : Exception(context.empty() ? DescribeError(errorCode) : context + ": " + DescribeError(errorCode)),
      errorCode_(errorCode) {}

std::string EOSError::SystemText() const { return DescribeError(errorCode_); }

void RaiseLastOSError(const std::string& context) { throw EOSError(errno, context); }

}  // namespace orvella
