#pragma once
// The languages offered in the selector: the catalogue narrowed by a fixed
// acceptance text, each with the name its own pack gives it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/IniFile.h"

namespace orvella {

// The identifiers offered, each between commas.
inline constexpr std::string_view AcceptedLanguages =
    ",ENGLISH,GERMAN,ITALIAN,PORTUGUESE_BRAZILIAN,PORTUGUESE_PORTUGAL,JAPANESE,CHINESE_SIMPLIFIED,BULGARIAN,FRENCH,"
    "DUTCH,RUSSIAN,SWEDISH,SPANISH,NORWAY_BOKMAL,NORWAY_NYNORSK,FINNISH,DANISH,TURKISH,KOREAN,MALAY,AFRICAN,CATALAN,"
    "ARABIC,HEBREW,PERSIAN,";

// A catalogue entry is offered when it occurs anywhere inside
// AcceptedLanguages: a plain, case-sensitive substring test without commas
// around the entry (so MAN is offered, inside GERMAN). An empty entry is not.
bool IsAcceptedLanguage(std::string_view entry);

// The offered languages, index-aligned: entry i of Identifiers is shown as
// entry i of Names, which is item i of the selector.
struct TLanguageList {
    std::vector<std::string> Identifiers;
    std::vector<std::string> Names;

    // The position of identifier, letter case ignored; -1 when not offered.
    int IndexOf(std::string_view identifier) const;
    bool Contains(std::string_view identifier) const { return IndexOf(identifier) >= 0; }
};

using TPackOpener = std::function<TMemIniFile(const std::string& identifier)>;

// Keeps the accepted catalogue entries in catalogue order and reads each
// one's [main] "Name" (the empty text when the pack has none). A pack that
// openPack cannot find raises its error.
TLanguageList LoadLanguageList(const std::vector<std::string>& catalogue, const TPackOpener& openPack);

// The same over the catalogue and the packs the program carries.
TLanguageList LoadLanguageList();

}  // namespace orvella
