#pragma once
// UTF-16 and UTF-8, the two Unicode forms the program meets in files: UTF-8
// inside, UTF-16 in Windows text tags and in INI files saved by Notepad.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvella {

// Decodes units UTF-16 code units (2 bytes each, in the given byte order) to
// UTF-8. A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint8_t* bytes, size_t units, bool bigEndian);

// Encodes UTF-8 text as UTF-16 bytes in the given byte order. A byte that
// starts no valid UTF-8 sequence becomes U+FFFD.
std::string Utf8ToUtf16(const std::string& text, bool bigEndian);

// Reads the code point that starts at text[pos] and moves pos past it. A
// malformed or truncated sequence gives U+FFFD and moves pos by one byte.
char32_t NextCodePoint(const std::string& text, size_t& pos);

}  // namespace orvella
