#pragma once
// The engine's scan window and carver run over a volume held in memory.

#include <cstdint>
#include <vector>

#include "recovery/JpegCarver.h"

namespace orvella::test {

// The pictures the carver delivers, in order. chunkSize 0: the real chunk size.
std::vector<std::vector<uint8_t>> CarveInMemory(const std::vector<uint8_t>& volume, int32_t chunkSize,
                                                int64_t maxPictureSize = TJpegCarver::kMaxPictureSize);

}  // namespace orvella::test
