#pragma once
// The carving rules stepped through one byte at a time over a flat volume,
// exactly as they are defined; the engine's bulk carver must agree with it.

#include <cstdint>
#include <vector>

namespace orvella::test {

struct TCarvedPicture {
    uint64_t Offset;
    std::vector<uint8_t> Bytes;
};

std::vector<TCarvedPicture> ReferenceCarve(const std::vector<uint8_t>& volume, int64_t maxPictureSize);

}  // namespace orvella::test
