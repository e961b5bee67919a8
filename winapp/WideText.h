#pragma once
// UTF-8 inside, UTF-16 at the window's calls.

#include <string>

namespace orvella {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace orvella
