#pragma once
// UTF-16 text as Windows stores it in files (version resources, UTF-16 INI
// files), converted to and from the UTF-8 used everywhere inside.

#include <string>

namespace orvella {

// Decodes UTF-16 code units; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units);

// Encodes UTF-8 text; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

}  // namespace orvella
