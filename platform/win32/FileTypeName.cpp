/*
 * Asks the shell for the type name it shows for a path, as UTF-8, or empty text when the shell
 * cannot say.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/Shell.h"
#include "platform/win32/WideText.h"

namespace orvella {

std::string FileTypeName(const std::string& path) {
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(WideFromUtf8(path).c_str(), 0, &info, sizeof info, SHGFI_TYPENAME)) return "";
    return Utf8FromWide(info.szTypeName, sizeof info.szTypeName / sizeof info.szTypeName[0]);
}

}  // namespace orvella
