#pragma once
// Text in "the system's ANSI code page". On POSIX that is Windows-1252, which
// is what camera firmware and Windows software write into EXIF text tags.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvella {

// Decodes Windows-1252 bytes to UTF-8. Every byte maps to one character;
// 00 bytes stay in the text as characters. The five bytes the code page
// leaves undefined map to the control characters of the same number.
std::string AnsiToUtf8(const uint8_t* bytes, size_t count);

// Encodes UTF-8 text in Windows-1252. A character the code page lacks becomes
// "?", as the system's own conversion does; AnsiToUtf8 of any bytes comes
// back unchanged.
std::string Utf8ToAnsi(const std::string& text);

// Appends one Unicode code point as UTF-8.
void AppendUtf8(std::string& text, char32_t codePoint);

}  // namespace orvella
