#pragma once
// The drive that ctest maps into the wine prefix before these tests run
// (MapTestDrive.sh): ORVELLA_TEST_DRIVE: is a folder, its raw device the image
// file ORVELLA_TEST_DRIVE_IMAGE, which the tests write themselves.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/FileContents.h"

namespace orvella::test {

inline std::string TestDriveLetter() { return std::string(ORVELLA_TEST_DRIVE) + ":"; }
inline std::string TestDriveDevice() { return "\\\\.\\" + TestDriveLetter(); }

// Writes the drive's image: size bytes, each byte telling its offset apart
// from its neighbours' and from those a sector away.
inline std::vector<uint8_t> WriteTestDriveImage(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 509);
    WriteAll(ORVELLA_TEST_DRIVE_IMAGE, bytes);
    return bytes;
}

}  // namespace orvella::test
