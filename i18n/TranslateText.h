#pragma once
// Translation of the program's English texts through the active language's
// [strings] table. Safe to call from any thread; a look-up never overlaps the
// replacement of the table.

#include <map>
#include <string>

namespace orvella {

// The translation of text: the table's value whose key equals text (letter
// case ignored, text not trimmed), else text itself. With no language
// loaded the table is empty and every text answers itself.
std::string TranslateText(const std::string& text);

// Replaces the [strings] table (keys as they stand in the pack).
void SetStringsTable(const std::map<std::string, std::string>& table);

}  // namespace orvella
