#pragma once
// Reads a range of an executable file at an offset that came from the file.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Stream.h"

namespace orvella {

// The largest version resource: its root's length is a 16-bit number.
inline constexpr size_t kMaxVersionBlock = 0xFFFF;

// Up to count bytes at offset: fewer where the file ends, none when the
// offset lies past its end.
std::vector<uint8_t> ReadFileRange(TStream& file, uint64_t offset, size_t count);

}  // namespace orvella
