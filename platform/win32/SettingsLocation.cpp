#include "platform/SettingsLocation.h"

#include <windows.h>

#include "platform/AtomicFile.h"
#include "platform/ProgramFile.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace {

std::string Environment(const wchar_t* name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length == 0) return "";
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), length);
    value.resize(written < length ? written : 0);
    return Utf8FromWide(value);
}

// A folder is the program's own when a file can be made in it: a copy on a
// stick or in the user's folders, not one under Program Files.
bool IsWritableFolder(const std::string& folder) {
    if (folder.empty()) return false;
    try {
        CheckFileCanBeCreated(folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) || path.starts_with("\\\\");
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace

TSettingsPlaces CurrentSettingsPlaces() { return {ProgramFolder(), Environment(L"APPDATA"), Environment(L"USERPROFILE")}; }

std::string SettingsFileName(const TSettingsPlaces& places) {
    if (IsWritableFolder(places.ProgramFolder)) return places.ProgramFolder + "settings.ini";
    return UserSettingsFileName(places);
}

std::string UserSettingsFileName(const TSettingsPlaces& places) {
    const std::string config = IsAbsolute(places.ConfigHome)
                                   ? WithoutTrailingSeparators(places.ConfigHome)
                                   : WithoutTrailingSeparators(places.Home) + "\\AppData\\Roaming";
    const std::string folder = config + "\\Orvella";
    // An existing folder answers ERROR_ALREADY_EXISTS, which is fine; any other
    // failure shows at the first write.
    CreateDirectoryW(WideFromUtf8(config).c_str(), nullptr);
    CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr);
    return folder + "\\settings.ini";
}

}  // namespace orvella
