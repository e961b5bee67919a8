/*
 * Builds EOSError messages from the system's error text, prefixed by the context and ": " when a
 * context is given, and raises one for the last file error.
 */
#include "base/Exceptions.h"

#include "base/SystemFile.h"

namespace orvella {

EOSError::EOSError(int errorCode, const std::string& context)
    : Exception(context.empty() ? SystemErrorText(errorCode) : context + ": " + SystemErrorText(errorCode)),
      errorCode_(errorCode) {}

std::string EOSError::SystemText() const { return SystemErrorText(errorCode_); }

void RaiseLastOSError(const std::string& context) { throw EOSError(LastFileError(), context); }

}  // namespace orvella
