// Reads at any offset from a device that takes whole sectors only.
#include <gtest/gtest.h>

#include <numeric>

#include "recovery/SectorRead.h"
#include "support/MemoryDevice.h"
#include "support/SystemErrors.h"

namespace orvella {
namespace {

using test::TMemoryDevice;

TEST(SectorRead, AnyStretchComesOutOfAWholeSectorDevice) {
    std::vector<uint8_t> bytes(2000);  // the last sector is cut short, as an image's may be
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    TMemoryDevice device(bytes);
    device.WholeSectorsOnly = true;
    const struct {
        uint64_t offset;
        size_t length;
        int64_t delivered;
    } cases[] = {
        {0, 1024, 1024},    // whole sectors: read as they are
        {1, 10, 10},        // inside the first sector
        {510, 4, 4},        // across a sector border
        {700, 1300, 1300},  // up to the volume's end
        {1990, 20, 10},     // past it: what there is
        {2000, 5, 0},       // at it: nothing
    };
    std::vector<uint8_t> scratch;
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.length, 0xEE);
        int error = 0;
        EXPECT_EQ(ReadAnywhere(device, c.offset, out.data(), c.length, scratch, error), c.delivered)
            << c.offset << "+" << c.length;
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(c.offset);
        EXPECT_TRUE(std::equal(from, from + c.delivered, out.begin())) << c.offset << "+" << c.length;
    }
}

TEST(SectorRead, AReadErrorIsPassedOn) {
    TMemoryDevice device(std::vector<uint8_t>(4096));
    device.WholeSectorsOnly = true;
    device.BadSectors = {2};
    std::vector<uint8_t> scratch, out(20);
    int error = 0;
    EXPECT_EQ(ReadAnywhere(device, 1030, out.data(), out.size(), scratch, error), -1);
    EXPECT_EQ(error, test::kErrorBadSector);
}

}  // namespace
}  // namespace orvella
