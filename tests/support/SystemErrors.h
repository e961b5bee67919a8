#pragma once
// Error numbers of this system for test doubles that fail like a device:
// errno values on POSIX, Win32 error codes on Windows (the numbers the
// platform layer gives for the same failures).

#include <cerrno>

namespace orvella::test {

#ifdef _WIN32
constexpr int kErrorDeviceGone = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr int kErrorNoSuchDevice = 55;  // ERROR_DEV_NOT_EXIST
constexpr int kErrorBadSector = 23;     // ERROR_CRC
constexpr int kErrorAccessDenied = 5;   // ERROR_ACCESS_DENIED
constexpr int kErrorNotWholeSectors = 87;  // ERROR_INVALID_PARAMETER
#else
constexpr int kErrorDeviceGone = ENODEV;
constexpr int kErrorNoSuchDevice = ENXIO;
constexpr int kErrorBadSector = EIO;
constexpr int kErrorAccessDenied = EPERM;  // what a security policy answers, even to root
constexpr int kErrorNotWholeSectors = EINVAL;
#endif

}  // namespace orvella::test
