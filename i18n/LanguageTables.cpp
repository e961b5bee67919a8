/*
 * Reads a pack's three text tables and its [main] font settings. It falls back to English when the
 * chosen pack is missing or has none of the known sections. The font size and typeface are then
 * derived from the tables that were read.
 */
#include "i18n/LanguageTables.h"

namespace orvella {

namespace {

constexpr const char* kDefaultFont = "Arial Unicode MS";

bool LooksLikePack(const TMemIniFile& pack) {
    for (const char* section : {"main", "captions", "hints", "strings"})
        if (pack.SectionExists(section)) return true;
    return false;
}

}  // namespace

TLanguageTables ReadLanguageTables(const std::string& identifier, const TMemIniFile& pack) {
    TLanguageTables tables;
    tables.Identifier = identifier;
    tables.Strings = MakeTextTable(pack.ReadSectionLines("strings"));
    tables.Captions = MakeTextTable(pack.ReadSectionLines("captions"));
    tables.Hints = MakeTextTable(pack.ReadSectionLines("hints"));
    tables.Scale = pack.ReadString("main", "Scale", "doNotScale");
    tables.Font = pack.ReadString("main", "Font", kDefaultFont);
    tables.Backup = pack.ReadString("main", "Backup", kDefaultFont);
    // This comparison is exact and case-sensitive: "rtl", or a missing key, leaves the text left
    // to right.
    tables.RightToLeft = pack.ReadString("main", "Orientation", "LTR") == "RTL";
    return tables;
}

TLanguageTables LoadLanguageTables(const std::string& identifier, const TPackOpener& openPack) {
    // ENGLISH skips the first try, so its pack is opened only once. Opening the English pack is
    // not wrapped, so a missing English pack raises EResNotFound to the caller.
    if (identifier != kEnglish) {
        try {
            const TMemIniFile pack = openPack(identifier);
            if (LooksLikePack(pack)) return ReadLanguageTables(identifier, pack);
        } catch (const EResNotFound&) {
        }
    }
    return ReadLanguageTables(kEnglish, openPack(kEnglish));
}

int BaseFontPoints(const TLanguageTables& tables) { return tables.Scale == "doScale" ? 16 : 12; }

std::string ResolveTypeface(const TLanguageTables& tables, const std::function<bool(const std::string&)>& isInstalled) {
    if (isInstalled(tables.Font)) return tables.Font;
    if (isInstalled(tables.Backup)) return tables.Backup;
    return "Tahoma";
}

}  // namespace orvella
