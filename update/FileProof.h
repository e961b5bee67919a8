#pragma once
// Proving a downloaded file: its size and SHA-256 digest must be the ones
// that the signed update list gives for it.

#include <cstdint>
#include <string>

namespace orvella {

// The SHA-256 digest of bytes, as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

// Whether the file at path has exactly size bytes and the digest sha256Hex
// (hex digits in either case). A missing or unreadable file fails.
bool FileMatches(const std::string& path, uint64_t size, const std::string& sha256Hex);

}  // namespace orvella
