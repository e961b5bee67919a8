#pragma once
// Finds the version section of an ELF file (32 or 64 bits, either byte order).

#include <cstdint>
#include <optional>
#include <vector>

#include "base/Stream.h"

namespace orvella {

// True when the file starts like an ELF file.
bool LooksLikeElf(TStream& file);

// The bytes of the version section (at most kMaxVersionBlock), or nothing
// when the file has no such section or its tables are unusable.
std::optional<std::vector<uint8_t>> FindElfVersionSection(TStream& file);

}  // namespace orvella
