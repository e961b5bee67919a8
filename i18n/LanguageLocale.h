#pragma once
// The locale a language pack speaks for, in the form toolkits name their
// own translations by ("de", "pt_BR", "zh_CN").

#include <string>

namespace orvella {

// The locale of the pack identifier (letter case ignored); empty for an
// identifier the program does not know.
std::string LanguageLocale(const std::string& identifier);

}  // namespace orvella
