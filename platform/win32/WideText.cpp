/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call asks for the converted length,
 * the second fills a string of exactly that length. Empty input returns at once, since a
 * zero-length conversion fails and its length would be 0.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

#include <cwchar>

namespace orvella {

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string Utf8FromWide(const wchar_t* text, size_t length) {
    // wcsnlen stops at length, so a buffer with no NUL is never read past its end.
    return Utf8FromWide(std::wstring(text, wcsnlen(text, length)));
}

}  // namespace orvella
