#pragma once
// Builds a version resource (VS_VERSIONINFO) with one string table, byte for
// byte as a Windows resource compiler lays it out, and the resource script
// (.rc) that says the same for a Windows build.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "versioninfo/FixedFileInfo.h"

namespace orvella {

struct TVersionBlockSpec {
    TFixedFileInfo Fixed;
    uint16_t Language = 0x0409;
    uint16_t CodePage = 0x04E4;
    // Key and value, in the order they are written; UTF-8.
    std::vector<std::pair<std::string, std::string>> Strings;
    // Language and code page pairs of the translation table; empty: the one above.
    std::vector<std::pair<uint16_t, uint16_t>> Translations;
};

// Parses "1.5.0.16" into the two 32-bit halves of a fixed-part version.
// False unless it is one to four dot-separated numbers up to 65535.
bool ParseFourPartVersion(const std::string& text, uint32_t& mostSignificant, uint32_t& leastSignificant);

// Raises Exception when the block would not fit the 16-bit lengths of its nodes.
std::vector<uint8_t> BuildVersionBlock(const TVersionBlockSpec& spec);

// The same block as a resource script, UTF-8 with its code page pragma.
std::string BuildVersionScript(const TVersionBlockSpec& spec);

}  // namespace orvella
