/*
 * Converts between Windows-1252 bytes and UTF-8. Decoding passes bytes below 0x80 through, takes
 * 0x80..0x9F from the high table, and treats 0xA0..0xFF as the same code point. Encoding maps each
 * code point back to one byte, or "?" when none matches.
 */
#include "base/AnsiText.h"

#include "base/UnicodeText.h"

namespace orvella {

namespace {
// The upper control range of Windows-1252 (0x80..0x9F); the rest is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points below 0x80 or in 0xA0..0xFF are their own byte; others are looked up in the table,
// so 0x20AC at index 0 gives byte 0x80.
char AnsiByteFor(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    for (size_t i = 0; i < 32; ++i)
        if (kWindows1252High[i] == codePoint) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

// The code point's range picks the byte count; for example, 0xE9 is below 0x800, giving 0xC3
// (0xC0|3) then 0xA9 (0x80|0x29).
void AppendUtf8(std::string& text, char32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string AnsiToUtf8(const uint8_t* bytes, size_t count) {
    std::string text;
    // Each input byte yields one to three output bytes, so count is only a lower bound.
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x80)
            text += static_cast<char>(b);
        else if (b < 0xA0)
            AppendUtf8(text, kWindows1252High[b - 0x80]);
        else
            AppendUtf8(text, b);
    }
    return text;
}

std::string Utf8ToAnsi(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    // The loop relies on NextCodePoint to advance pos.
    for (size_t pos = 0; pos < text.size();) bytes += AnsiByteFor(NextCodePoint(text, pos));
    return bytes;
}

}  // namespace orvella
