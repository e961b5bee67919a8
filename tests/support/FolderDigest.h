#pragma once
// What a folder tree holds, for comparing two runs' output: relative path
// (with forward slashes) to size and a digest of the bytes, so that equal
// trees print short and unequal ones show the files that differ.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FileContents.h"

namespace orvella::test {

using TFolderDigest = std::map<std::string, std::string>;

inline std::string BytesDigest(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
    return std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
}

inline TFolderDigest DigestFolder(const std::filesystem::path& root) {
    TFolderDigest tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[std::filesystem::relative(entry.path(), root).generic_string()] = BytesDigest(ReadBytes(entry.path()));
    return tree;
}

}  // namespace orvella::test
