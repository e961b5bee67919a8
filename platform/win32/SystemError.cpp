#include <windows.h>

#include "base/Exceptions.h"
#include "platform/win32/WideText.h"

namespace orvella {

std::string SystemErrorText(int errorCode) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        static_cast<DWORD>(errorCode), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) return "System error " + std::to_string(errorCode);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The system ends its texts with a line break, which a message built
    // around the text does not want.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return Utf8FromWide(text);
}

}  // namespace orvella
