#pragma once
// For a front end without a language selector (orvella-cli): speak the
// user's language, as the window would choose it on a first start.

#include <string>

namespace orvella {

// Makes the pack of the system's language the table of TranslateText, or
// English when that language is not offered (LC_ALL=C gives English).
// Answers the identifier applied.
std::string LoadSystemLanguageStrings();

}  // namespace orvella
