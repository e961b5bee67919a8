#include "CarveInMemory.h"

#include <atomic>

#include "MemoryDevice.h"
#include "recovery/ScanWindow.h"

namespace orvella::test {

std::vector<std::vector<uint8_t>> CarveInMemory(const std::vector<uint8_t>& volume, int32_t chunkSize,
                                                int64_t maxPictureSize) {
    TMemoryDevice device(volume);
    DISK_GEOMETRY geometry;
    device.GetGeometry(geometry);
    TScanWindow window;
    window.SetUp(device, geometry, chunkSize);
    TMemoryStream stream;
    std::atomic<bool> abort{false};
    std::vector<std::vector<uint8_t>> pictures;
    TJpegCarver carver(window, stream, abort,
                       [&](TMemoryStream& s) { pictures.emplace_back(s.Memory(), s.Memory() + s.Size()); });
    carver.MaxPictureSize = maxPictureSize;
    carver.Run();
    return pictures;
}

}  // namespace orvella::test
