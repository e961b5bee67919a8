/*
 * Turns raw section lines into name/value pairs, looks names up without regard to letter case in
 * pack order, and expands the packs' line-break marker.
 */
#include "i18n/TextTable.h"

#include "base/TextCase.h"

namespace orvella {

TTextTable MakeTextTable(const std::vector<std::string>& sectionLines) {
    TTextTable table;
    for (const std::string& line : sectionLines) {
        const size_t equals = line.find('=');
        // Lines are split at the first "=", so "Save=A=B" gives the name "Save" and the value
        // "A=B"; neither part is trimmed.
        if (equals != std::string::npos) table.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return table;
}

const std::string* FindText(const TTextTable& table, std::string_view name) {
    for (const TTextLine& line : table)
        if (SameText(line.Name, name)) return &line.Value;
    return nullptr;
}

std::string ExpandLineBreaks(std::string_view value) {
    static constexpr std::string_view kBreak = "#13#";
    std::string text;
    size_t start = 0;
    // A value without "#13#" comes back unchanged; "a#13#b" becomes "a", then CR LF, then "b".
    for (size_t found; (found = value.find(kBreak, start)) != std::string_view::npos; start = found + kBreak.size()) {
        text.append(value.substr(start, found - start));
        text.append("\r\n");
    }
    text.append(value.substr(start));
    return text;
}

}  // namespace orvella
