#pragma once
// Letter case of names that are compared or stored without regard to it:
// INI sections and keys, language identifiers, the English texts that the
// language packs translate. Only A-Z and a-z change; every other byte,
// UTF-8 included, stays as it is, whatever the process locale.

#include <string>
#include <string_view>

namespace orvella {

bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);

}  // namespace orvella
