#pragma once
// The program's error types. Every failure that crosses a layer is one of these.

#include <stdexcept>
#include <string>

namespace orvella {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// An operating-system call failed; carries errno (or the Win32 error on Windows).
class EOSError : public Exception {
public:
    EOSError(int errorCode, const std::string& context);
    int ErrorCode() const { return errorCode_; }
    // The system's own text for the error, without the context.
    std::string SystemText() const;

private:
    int errorCode_;
};

// A stream ran out of bytes where the reader needed more.
class EReadError : public Exception {
public:
    EReadError() : Exception("Stream read error") {}
};

// A stream could not take the bytes it was given.
class EWriteError : public Exception {
public:
    EWriteError() : Exception("Stream write error") {}
};

// The system's own text for an error number, in UTF-8. Its words come from
// the system (strerror, FormatMessageW), so they live in the platform layer's
// orvella_system_error library, which base links.
std::string SystemErrorText(int errorCode);

// Raises EOSError for the error of the C library's last failed call (see
// LastFileError in base/SystemFile.h).
[[noreturn]] void RaiseLastOSError(const std::string& context);

}  // namespace orvella
