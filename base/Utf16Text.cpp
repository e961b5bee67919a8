/*
 * Converts between std::u16string code units and UTF-8 with a private decoder of its own.
 * Utf16ToUtf8 pairs surrogates and hands code points to AppendUtf8. Utf8ToUtf16 decodes each
 * sequence and splits those above U+FFFF into a high and a low unit. Unpaired surrogates and
 * malformed UTF-8 become U+FFFD.
 */
#include "base/Utf16Text.h"

#include "base/AnsiText.h"

namespace orvella {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the UTF-8 sequence at text[pos], moving pos past it.
char32_t NextCodePoint(const std::string& text, size_t& pos) {
    // pos passes the lead at once, and each accepted continuation byte moves it further. A
    // sequence that fails midway has therefore consumed its lead and the continuation bytes before
    // the failure: "\xE2\x82A" yields U+FFFD, then 'A'.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    size_t extra = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return kReplacement;
    }
    for (size_t i = 0; i < extra; ++i) {
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) return kReplacement;
        codePoint = codePoint << 6 | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    // Leads 0xC0 and 0xC1 fail here as overlong, and leads 0xF5 to 0xF7 fail as above U+10FFFF.
    const bool valid = codePoint >= smallest && codePoint <= 0x10FFFF && !IsHighSurrogate(codePoint) &&
                       !IsLowSurrogate(codePoint);
    return valid ? codePoint : kReplacement;
}

}  // namespace

std::string Utf16ToUtf8(const std::u16string& units) {
    std::string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(text, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit);
        }
    }
    return text;
}

std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t codePoint = NextCodePoint(text, pos);
        if (codePoint >= 0x10000) {
            // U+1F600 gives the offset 0xF600, which becomes the units 0xD800 + 0x3D and 0xDC00 +
            // 0x200.
            units += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(codePoint);
        }
    }
    return units;
}

}  // namespace orvella
