/*
 * Converts between UTF-16 bytes in either byte order and UTF-8. Utf16ToUtf8 reads two-byte units,
 * joins surrogate pairs and appends each code point through AppendUtf8. Utf8ToUtf16 walks the text
 * with NextCodePoint and splits code points above U+FFFF into pairs. Malformed input in either
 * direction yields U+FFFD instead of failing.
 */
#include "base/UnicodeText.h"

#include "base/AnsiText.h"

namespace orvella {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

char32_t UnitAt(const uint8_t* bytes, size_t index, bool bigEndian) {
    const uint8_t first = bytes[2 * index];
    const uint8_t second = bytes[2 * index + 1];
    // Big-endian puts the first byte high: bytes 00 41 read as 0x0041 big-endian and as 0x4100
    // little-endian.
    return bigEndian ? static_cast<char32_t>(first << 8 | second) : static_cast<char32_t>(second << 8 | first);
}

void AppendUnit(std::string& bytes, char32_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string Utf16ToUtf8(const uint8_t* bytes, size_t units, bool bigEndian) {
    std::string text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        char32_t unit = UnitAt(bytes, i, bigEndian);
        // Pairs only when a next unit exists. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600, and ++i skips the low half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t low = UnitAt(bytes, i + 1, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without its partner, or a lone low one, becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = kReplacement;
        AppendUtf8(text, unit);
    }
    return text;
}

char32_t NextCodePoint(const std::string& text, size_t& pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;  // below this the sequence is an overlong form
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // Catches a sequence cut off at the end of the text: "\xE2\x82" leaves 2 bytes for a 3-byte
    // lead, so the result is U+FFFD and pos moves by one.
    if (text.size() - pos < length) {
        ++pos;
        return kReplacement;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[pos + k]);
        if (!IsContinuation(c)) {
            ++pos;
            return kReplacement;
        }
        codePoint = codePoint << 6 | (c & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and encoded surrogates. pos again moves one
    // byte, so the next call retries at the following byte.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return codePoint;
}

std::string Utf8ToUtf16(const std::string& text, bool bigEndian) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (size_t pos = 0; pos < text.size();) {
        const char32_t codePoint = NextCodePoint(text, pos);
        if (codePoint >= 0x10000) {
            const char32_t offset = codePoint - 0x10000;
            AppendUnit(bytes, 0xD800 + (offset >> 10), bigEndian);
            AppendUnit(bytes, 0xDC00 + (offset & 0x3FF), bigEndian);
        } else {
            AppendUnit(bytes, codePoint, bigEndian);
        }
    }
    return bytes;
}

}  // namespace orvella
