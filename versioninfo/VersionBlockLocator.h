#pragma once
// Finds the version resource of an executable file: in the version section
// of an ELF file or in the resource section of a PE file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

// The resource's bytes, or nothing when the file holds none or cannot be read.
std::optional<std::vector<uint8_t>> LoadVersionBlock(const std::string& path);

}  // namespace orvella
