#pragma once
// Opening the volume to scan: a drive, a partition or an image file, read-only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RawDevice.h"

namespace orvella {

// Result codes of OpenRawVolume.
enum : uint8_t {
    orOpened = 0,     // open, geometry read
    orCannotOpen = 2, // the volume cannot be opened
    orNoMedium = 4,   // opened, but no geometry: the drive holds no medium
};

struct TRawVolume {
    DISK_GEOMETRY Geometry;
    std::unique_ptr<IRawDevice> Handle;  // null when the open failed
    int OpenError = 0;                   // the system's error of a failed open, or kErrorNotADriveOrImage

    // Why the open failed, in words; empty when it did not.
    std::string OpenErrorText() const;
};

// imageSectorSize: the sector size assumed for an image file.
uint8_t OpenRawVolume(const std::string& source, uint32_t imageSectorSize, TRawVolume& volume);

}  // namespace orvella
