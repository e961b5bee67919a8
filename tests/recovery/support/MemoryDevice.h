#pragma once
// An in-memory volume for the engine's tests: a byte vector, optional bad
// sectors that fail every read touching them, and a hook called per read.

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "platform/RawDevice.h"

namespace orvella::test {

class TMemoryDevice : public IRawDevice {
public:
    explicit TMemoryDevice(std::vector<uint8_t> data, uint32_t sectorSize = 512)
        : Data(std::move(data)), SectorSize(sectorSize) {}

    std::vector<uint8_t> Data;
    uint32_t SectorSize;
    std::set<uint64_t> BadSectors;         // sector numbers
    std::function<void()> OnRead;          // called before every read
    int Reads = 0;

    bool GetGeometry(DISK_GEOMETRY& geometry) override {
        geometry = GeometryForSize(Data.size(), SectorSize);
        return true;
    }

    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) override {
        ++Reads;
        if (OnRead) OnRead();
        if (offset >= Data.size()) return 0;
        const size_t n = std::min<size_t>(length, Data.size() - offset);
        for (uint64_t s = offset / SectorSize; s * SectorSize < offset + n; ++s)
            if (BadSectors.count(s)) {
                error = EIO;
                return -1;
            }
        std::memcpy(buffer, Data.data() + offset, n);
        return static_cast<int64_t>(n);
    }
};

}  // namespace orvella::test
