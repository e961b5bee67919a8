/*
 * Converts between UTF-8 strings and Windows wide strings by way of the UTF-16 byte strings that
 * the shared Unicode helpers take and give, two bytes per unit, low byte first.
 */
#include "winapp/WideText.h"

#include <cstdint>

#include "base/UnicodeText.h"

namespace orvella {

// wchar_t is one little-endian UTF-16 unit on Windows.
std::wstring Wide(const std::string& utf8) {
    const std::string bytes = Utf8ToUtf16(utf8, false);
    std::wstring text(bytes.size() / 2, L'\0');
    // The bytes E9 00 become the unit 0x00E9; an odd last byte would be dropped by the halving
    // above.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                       (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return text;
}

std::string Narrow(const std::wstring& utf16) {
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((utf16[i] >> 8) & 0xFF);
    }
    return Utf16ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), utf16.size(), false);
}

}  // namespace orvella
