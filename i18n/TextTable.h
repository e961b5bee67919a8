#pragma once
// A section of a language pack held as a table: the [strings] table behind
// TranslateText, and the [captions] and [hints] tables that the window
// applies to its controls by component name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvella {

struct TTextLine {
    std::string Name;
    std::string Value;
    bool operator==(const TTextLine&) const = default;
};

// In pack order; every line has a name and a value (lines without "=" are
// not taken in, since they never answer a look-up).
using TTextTable = std::vector<TTextLine>;

// A table from a section's lines as TMemIniFile::ReadSectionLines gives them.
TTextTable MakeTextTable(const std::vector<std::string>& sectionLines);

// The value of the first line whose name equals name, letter case ignored;
// nullptr when no line has that name. The value may be the empty text.
const std::string* FindText(const TTextTable& table, std::string_view name);

// A caption or hint as a control shows it: each "#13#" becomes a line break (CR LF).
std::string ExpandLineBreaks(std::string_view value);

}  // namespace orvella
