#include <cstdlib>

#include "platform/SystemLanguage.h"

namespace orvella {

// The order in which the C library itself picks the locale for messages.
std::string GetSystemLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return NormalizeLocaleName(value);
    }
    return "";
}

std::string GetSystemLanguageName() { return EnglishLanguageName(GetSystemLocaleName()); }

}  // namespace orvella
