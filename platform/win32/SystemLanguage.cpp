#include "platform/SystemLanguage.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace orvella {

std::string GetSystemLocaleName() {
    // "pt-BR" as the system names the user's locale; the program's own form
    // is "pt_BR".
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) return "";
    std::string locale = Utf8FromWide(name, LOCALE_NAME_MAX_LENGTH);
    for (char& c : locale)
        if (c == '-') c = '_';
    return locale;
}

std::string GetSystemLanguageName() {
    // First the length, terminating zero included, then the name itself.
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, nullptr, 0);
    if (length <= 0) return "";
    std::wstring name(static_cast<size_t>(length), L'\0');
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, name.data(), length) == 0) return "";
    return Utf8FromWide(name.data(), name.size());
}

}  // namespace orvella
