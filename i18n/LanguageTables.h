#pragma once
// What applying a language takes from its pack: the three text tables and
// the [main] values for the window's font.

#include <functional>
#include <string>

#include "i18n/LanguageList.h"
#include "i18n/LanguagePack.h"
#include "i18n/TextTable.h"

namespace orvella {

inline constexpr const char* kEnglish = "ENGLISH";

struct TLanguageTables {
    std::string Identifier;  // the pack these come from
    TTextTable Strings;      // [strings], for TranslateText
    TTextTable Captions;     // [captions], by component name
    TTextTable Hints;        // [hints], by component name
    std::string Scale;       // [main] "Scale", "doNotScale" when absent
    std::string Font;        // [main] "Font", "Arial Unicode MS" when absent
    std::string Backup;      // [main] "Backup", "Arial Unicode MS" when absent
    bool RightToLeft = false;  // [main] "Orientation" is "RTL"
};

// The tables of an open pack; a missing section gives an empty table.
TLanguageTables ReadLanguageTables(const std::string& identifier, const TMemIniFile& pack);

// The tables of the pack of identifier. A pack the program does not carry,
// or one with none of the pack's sections, gives the English pack's tables
// instead: the window is never left without its texts.
TLanguageTables LoadLanguageTables(const std::string& identifier, const TPackOpener& openPack = OpenLanguagePack);

// The window's base font size in points: 16 when Scale is exactly "doScale"
// (letter case counts), else 12.
int BaseFontPoints(const TLanguageTables& tables);

// The typeface for the language: Font when installed, else Backup when
// installed, else "Tahoma".
std::string ResolveTypeface(const TLanguageTables& tables, const std::function<bool(const std::string&)>& isInstalled);

}  // namespace orvella
