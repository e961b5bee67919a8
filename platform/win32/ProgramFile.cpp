#include "platform/ProgramFile.h"

#include <windows.h>

#include <vector>

#include "base/Exceptions.h"
#include "platform/win32/WideText.h"

namespace orvella {

std::string ProgramFile() {
    // The name's length is not known up front; grow until the whole name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw EOSError(static_cast<int>(GetLastError()), "Cannot find the program file");
        if (length < buffer.size()) return Utf8FromWide(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    const std::string file = ProgramFile();
    return file.substr(0, file.find_last_of("\\/") + 1);
}

}  // namespace orvella
