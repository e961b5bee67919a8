#pragma once
// An in-memory volume for the engine's tests: a byte vector, optional bad
// sectors that fail every read touching them, and a hook called per read.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "platform/RawDevice.h"
#include "support/SystemErrors.h"

namespace orvella::test {

class TMemoryDevice : public IRawDevice {
public:
    explicit TMemoryDevice(std::vector<uint8_t> data, uint32_t sectorSize = 512)
        : Data(std::move(data)), SectorBytes(sectorSize) {}

    std::vector<uint8_t> Data;
    uint32_t SectorBytes;
    int FailEveryReadWith = 0;             // a source that is gone: every read fails so
    std::function<bool(uint64_t&, int&)> SizeNow;  // replaces the size query when set
    std::set<uint64_t> BadSectors;         // sector numbers
    std::function<void()> OnRead;          // called before every read
    std::atomic<int> Reads{0};  // reads ahead come from a thread of their own
    uint64_t ZeroTail = 0;                 // zero bytes that follow Data, never stored
    // A raw drive on Windows takes whole sectors only: a read that starts
    // inside a sector, or ends inside one before the volume's end, fails.
    bool WholeSectorsOnly = false;

    uint64_t Size() const { return Data.size() + ZeroTail; }

    bool GetGeometry(DISK_GEOMETRY& geometry) override {
        geometry = GeometryForSize(Size(), SectorBytes);
        return true;
    }

    uint32_t SectorSize() override { return SectorBytes; }

    bool QueryCurrentSize(uint64_t& size, int& error) override {
        if (SizeNow) return SizeNow(size, error);
        size = Size();
        return true;
    }

    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) override {
        ++Reads;
        if (OnRead) OnRead();
        if (FailEveryReadWith != 0) {
            error = FailEveryReadWith;
            return -1;
        }
        if (WholeSectorsOnly && (offset % SectorBytes != 0 || (length % SectorBytes != 0 && offset + length < Size()))) {
            error = kErrorNotWholeSectors;
            return -1;
        }
        if (offset >= Size()) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, Size() - offset));
        for (uint64_t s = offset / SectorBytes; s * SectorBytes < offset + n; ++s)
            if (BadSectors.count(s)) {
                error = kErrorBadSector;
                return -1;
            }
        const size_t stored = offset < Data.size() ? std::min<size_t>(n, Data.size() - offset) : 0;
        if (stored != 0) std::memcpy(buffer, Data.data() + offset, stored);
        std::memset(buffer + stored, 0, n - stored);
        return static_cast<int64_t>(n);
    }
};

}  // namespace orvella::test
