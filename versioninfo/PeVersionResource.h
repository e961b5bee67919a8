#pragma once
// Finds the version resource (RT_VERSION) in the resource section of a PE
// file, 32 or 64 bits.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/Stream.h"

namespace orvella {

// True when the file starts like a DOS or PE executable.
bool LooksLikePe(TStream& file);

// The bytes of the version resource (at most kMaxVersionBlock), or nothing
// when the file has none or its tables are unusable.
std::optional<std::vector<uint8_t>> FindPeVersionResource(TStream& file);

}  // namespace orvella
