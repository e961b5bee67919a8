#pragma once
// The user's language, as the system names it.

#include <string>

namespace orvella {

// The user's locale for messages as "ll" or "ll_RR" ("pt_BR"), without code
// set or modifier. On POSIX the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty decides; "C" and "POSIX" (and nothing set) give the empty
// text, since they name no language.
std::string GetSystemLocaleName();

// The English name of the user's language ("German", "Portuguese"); the
// empty text when the system names none or one this program does not know.
std::string GetSystemLanguageName();

// "pt_BR.UTF-8@euro" → "pt_BR"; "C.UTF-8", "POSIX" → "".
std::string NormalizeLocaleName(const std::string& localeValue);

// The English name of a locale's language: "de_AT" → "German"; "" when unknown.
std::string EnglishLanguageName(const std::string& localeName);

}  // namespace orvella
