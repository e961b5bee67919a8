#pragma once
// Raw, read-only access to a whole drive, a partition or an image file of one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvella {

// The drive geometry; the five numbers multiply to the volume size in bytes.
struct DISK_GEOMETRY {
    int64_t Cylinders = 0;
    uint32_t MediaType = 0;  // not used
    uint32_t TracksPerCylinder = 0;
    uint32_t SectorsPerTrack = 0;
    uint32_t BytesPerSector = 0;
};

class IRawDevice {
public:
    virtual ~IRawDevice() = default;
    // The geometry, or false when none can be had (no medium).
    virtual bool GetGeometry(DISK_GEOMETRY& geometry) = 0;
    // Reads up to length bytes at offset. Answers the count delivered, fewer
    // than asked only at the end of the data, or -1 with the system error in
    // error. Never writes.
    virtual int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) = 0;
};

// Opens a block device or an image file read-only. imageSectorSize is the
// sector size for an image file (a device reports its own). Answers null
// with the system error in error when the path cannot be opened.
std::unique_ptr<IRawDevice> OpenRawDevice(const std::string& path, uint32_t imageSectorSize, int& error);

// Splits a size into geometry numbers whose product is the size and whose
// sector size divides sectorSize.
DISK_GEOMETRY GeometryForSize(uint64_t size, uint32_t sectorSize);

}  // namespace orvella
