/*
 * Describes a size as cylinders of one single-sector track, with the gcd of size and sectorSize as
 * the sector, so the product is exact.
 */
#include <numeric>

#include "platform/RawDevice.h"

namespace orvella {

DISK_GEOMETRY GeometryForSize(uint64_t size, uint32_t sectorSize) {
    DISK_GEOMETRY geometry;
    if (size == 0 || sectorSize == 0) return geometry;  // all zeros: no medium
    // Size 1000 with sectorSize 512 gives 8-byte sectors and 125 cylinders.
    const uint64_t sector = std::gcd(size, static_cast<uint64_t>(sectorSize));
    geometry.BytesPerSector = static_cast<uint32_t>(sector);
    geometry.TracksPerCylinder = 1;
    geometry.SectorsPerTrack = 1;
    geometry.Cylinders = static_cast<int64_t>(size / sector);
    return geometry;
}

}  // namespace orvella
