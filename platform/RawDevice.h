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
    // The unit in which reads can fail: the device's logical sector size, or
    // the sector size given for an image file. Never 0.
    virtual uint32_t SectorSize() = 0;
    // The size the source has now, or false with the system error when it
    // cannot be had any more (the device was pulled out).
    virtual bool QueryCurrentSize(uint64_t& size, int& error) = 0;
};

// The error OpenRawDevice gives for something that is neither a block device
// nor a regular file (a FIFO, a character device, a folder). It lies outside
// the system's error numbers.
constexpr int kErrorNotADriveOrImage = -1;

// Whether a read error means the source is gone rather than damaged.
bool IsSourceGoneError(int error);

// Whether an open error means a drive without a medium in it.
bool IsNoMediumError(int error);

// Whether an open error means the account or a security policy may not read it.
bool IsAccessDeniedError(int error);

// Opens a block device (on Windows a device path such as \\.\E: or
// \\.\PhysicalDrive1) or an image file read-only. imageSectorSize is the
// sector size for an image file (a device reports its own). Answers null
// with the system error, or kErrorNotADriveOrImage, in error when the path
// cannot be opened or is not a drive or an image file. Never blocks in the
// open itself, so a FIFO is refused instead of waiting for a writer.
std::unique_ptr<IRawDevice> OpenRawDevice(const std::string& path, uint32_t imageSectorSize, int& error);

// Splits a size into geometry numbers whose product is the size and whose
// sector size divides sectorSize.
DISK_GEOMETRY GeometryForSize(uint64_t size, uint32_t sectorSize);

}  // namespace orvella
