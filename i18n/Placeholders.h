#pragma once
// Numbers and names put into a translated text: the packs keep "%d" where a
// number goes and "%s" where a name goes, and a language may move them
// anywhere in its sentence.

#include <initializer_list>
#include <string_view>
#include <string>

namespace orvella {

// format with each "%d" replaced by the next of values, in order; a "%d"
// without a value left stays as it is, values without a "%d" are dropped.
std::string FillPlaceholders(const std::string& format, std::initializer_list<long long> values);

// The same for texts: each "%s" is replaced by the next of values (a path,
// a name). A value is put in as it is, never read as a placeholder itself.
std::string FillTextPlaceholders(const std::string& format, std::initializer_list<std::string> values);

}  // namespace orvella
