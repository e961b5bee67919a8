#pragma once
// Numbers put into a translated text: the packs keep "%d" where a number
// goes, and a language may move it anywhere in its sentence.

#include <initializer_list>
#include <string>

namespace orvella {

// format with each "%d" replaced by the next of values, in order; a "%d"
// without a value left stays as it is, values without a "%d" are dropped.
std::string FillPlaceholders(const std::string& format, std::initializer_list<long long> values);

}  // namespace orvella
