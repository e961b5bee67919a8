#include "CarveInMemory.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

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
    TJpegCarver carver(window, stream, abort, [&](TMemoryStream& s, uint64_t start) {
        // The offset handed on is where the picture's bytes lie on the volume:
        // a report of the run rebuilds the files from it.
        const auto* bytes = static_cast<const uint8_t*>(s.Memory());
        const auto size = static_cast<size_t>(s.Size());
        if (start > volume.size() || volume.size() - start < size ||
            !std::equal(bytes, bytes + size, volume.begin() + static_cast<std::ptrdiff_t>(start)))
            throw std::logic_error("a carved picture is not the volume's bytes at its offset");
        pictures.emplace_back(bytes, bytes + size);
    });
    carver.MaxPictureSize = maxPictureSize;
    carver.Run();
    return pictures;
}

}  // namespace orvella::test
