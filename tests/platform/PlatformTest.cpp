/*
 * Checks that GeometryForSize splits a byte size into cylinders, tracks and sectors whose product
 * is exactly that size, keeping the given sector size when it divides the size; for 1000 bytes
 * with 512 it gives sectors of 8, and a size of 0 gives a sector size of 0.
 */
#include <gtest/gtest.h>

#include "platform/RawDevice.h"

using namespace orvella;

TEST(GeometryForSize, TheNumbersMultiplyToTheSizeAndTheSectorDividesTheGivenOne) {
    const struct {
        uint64_t size;
        uint32_t sector;
        uint32_t expectedSector;
    } cases[] = {{1 << 20, 512, 512}, {1 << 20, 4096, 4096}, {1000, 512, 8}, {31457280, 2048, 2048}, {0, 512, 0}};
    for (const auto& c : cases) {
        const DISK_GEOMETRY g = GeometryForSize(c.size, c.sector);
        EXPECT_EQ(g.BytesPerSector, c.expectedSector) << c.size;
        EXPECT_EQ(static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector,
                  c.size);
    }
}
