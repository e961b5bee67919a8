#pragma once
// A card's raw bytes as its free space holds pictures after their files were
// deleted: real camera pictures, each after a run of other data, in whole
// sectors. The window's scans and the command line's are compared on it.

#include <cstdint>
#include <filesystem>

#include "support/JpegBuilder.h"

namespace orvella::test {

// Every .jpg of pictureFolder in name order; seed chooses the data between them.
TBytes ScatteredCard(const std::filesystem::path& pictureFolder, uint64_t seed = 11);

}  // namespace orvella::test
