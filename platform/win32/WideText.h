#pragma once
// Text at the Win32 boundary: UTF-8 inside the program, UTF-16 in every W call.

#include <string>

namespace orvella {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// Up to the first NUL, or length characters when there is none before.
std::string Utf8FromWide(const wchar_t* text, size_t length);

}  // namespace orvella
