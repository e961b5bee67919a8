/*
 * Checks how a language pack becomes the tables the interface reads. LoadLanguageTables opens a
 * pack through a TPackOpener, and ReadLanguageTables reads an already opened one into caption,
 * hint and string tables plus font and orientation values. BaseFontPoints and ResolveTypeface
 * derive the font from those values, FindText looks a key up in a table, and ExpandLineBreaks
 * turns #13# marks into line breaks. Packs here come from in-memory maps, and the English pack
 * replaces any pack that cannot be used.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "i18n/LanguageTables.h"

using namespace orvella;

namespace {

// Packs in memory; an identifier without an entry has no resource.
TPackOpener PacksOf(std::map<std::string, std::string> packs) {
    // The map is moved into the lambda, so the opener owns its packs after PacksOf returns. An
    // identifier without an entry throws EResNotFound, as a missing resource would.
    return [packs = std::move(packs)](const std::string& identifier) {
        const auto found = packs.find(identifier);
        if (found == packs.end()) throw EResNotFound(identifier);
        return TMemIniFile::FromBytes(found->second);
    };
}

// This is the fallback pack: every test that loads a broken or absent pack expects exactly these
// hints and strings back.
const char* const kEnglishPack =
    "\xEF\xBB\xBF[main]\r\nName=English\r\n\r\n[captions]\r\nbtnRecover=Find my Pictures\r\n\r\n"
    "[hints]\r\nbtnRecover=Start recovery\r\n\r\n[strings]\r\nCancel=Cancel\r\n";

}  // namespace

TEST(LanguageTables, TakeTheThreeSectionsAndTheFontValuesOfThePack) {
    const TPackOpener open = PacksOf({{"ENGLISH", kEnglishPack},
                                      {"GERMAN",
                                       "\xEF\xBB\xBF[main]\r\nName=Deutsch\r\nOrientation=RTL\r\nFont=Noto Sans\r\nScale=doScale\r\n\r\n"
                                       "[captions]\r\nLABEL9=W\xC3\xA4hlen#13#Sie\r\nlblStatus=\r\nno equals here\r\n"
                                       "label9=second\r\n\r\n[strings]\r\nCancel=Abbrechen\r\n"}});
    const TLanguageTables tables = LoadLanguageTables("GERMAN", open);
    EXPECT_EQ(tables.Identifier, "GERMAN");
    // The table keeps lines in file order, including duplicates that differ only in case and empty
    // values. It drops the line without =, and it leaves #13# unexpanded.
    EXPECT_EQ(tables.Captions, (TTextTable{{"LABEL9", "W\xC3\xA4hlen#13#Sie"}, {"lblStatus", ""}, {"label9", "second"}}));
    EXPECT_TRUE(tables.Hints.empty()) << "a section the pack lacks leaves its table empty";
    EXPECT_EQ(tables.Strings, (TTextTable{{"Cancel", "Abbrechen"}}));
    EXPECT_EQ(tables.Font, "Noto Sans");
    EXPECT_EQ(tables.Backup, "Arial Unicode MS") << "the default of an absent Backup";
    // Scale=doScale in the main section lifts the base size from 12 to 16 points.
    EXPECT_EQ(BaseFontPoints(tables), 16);
    EXPECT_TRUE(tables.RightToLeft);
    EXPECT_FALSE(LoadLanguageTables("ENGLISH", open).RightToLeft) << "no Orientation reads left to right";

    ASSERT_NE(FindText(tables.Captions, "Label9"), nullptr);
    EXPECT_EQ(*FindText(tables.Captions, "Label9"), "W\xC3\xA4hlen#13#Sie") << "case ignored, first line answers";
    ASSERT_NE(FindText(tables.Captions, "lblStatus"), nullptr) << "an empty value is a value";
    EXPECT_EQ(*FindText(tables.Captions, "lblStatus"), "");
    EXPECT_EQ(FindText(tables.Captions, "no equals here"), nullptr) << "a line without = never answers";
    // Keys are not trimmed, so a trailing space finds no match.
    EXPECT_EQ(FindText(tables.Captions, "Label9 "), nullptr);
}

TEST(LanguageTables, AMissingOrDamagedPackGivesTheEnglishOne) {
    const TPackOpener open = PacksOf({{"ENGLISH", kEnglishPack},
                                      {"GERMAN", "\x89PNG\r\n\x1A\n not a pack at all"},
                                      {"DUTCH", ""},
                                      {"FRENCH", "\xEF\xBB\xBF[strings]\r\nCancel=Annuler\r\n"}});
    // ITALIAN has no pack, GERMAN holds PNG bytes and DUTCH is empty; each is replaced by the
    // English tables.
    for (const char* identifier : {"ITALIAN", "GERMAN", "DUTCH"}) {
        const TLanguageTables tables = LoadLanguageTables(identifier, open);
        EXPECT_EQ(tables.Identifier, "ENGLISH") << identifier;
        EXPECT_EQ(tables.Strings, (TTextTable{{"Cancel", "Cancel"}})) << identifier;
        EXPECT_EQ(tables.Hints, (TTextTable{{"btnRecover", "Start recovery"}})) << identifier;
    }
    // A pack with only some of its sections is still that language's pack.
    EXPECT_EQ(LoadLanguageTables("FRENCH", open).Identifier, "FRENCH");
    EXPECT_THROW(LoadLanguageTables("ITALIAN", PacksOf({})), EResNotFound) << "without English there is nothing to fall back on";
}

TEST(LanguageTables, OnlyAnExactDoScaleEnlargesTheFont) {
    const struct {
        const char* main;
        int points;
    } cases[] = {{"Scale=doScale", 16}, {"Scale=DoScale", 12}, {"Scale=doNotScale", 12},
                 {"Scale=doscale", 12}, {"Scale=", 12},       {"Name=x", 12}};
    // Only the exact, case-sensitive value doScale gives 16 points. Other spellings, an empty
    // value or no Scale key at all give 12.
    for (const auto& c : cases) {
        const TMemIniFile pack = TMemIniFile::FromBytes(std::string("[main]\r\n") + c.main + "\r\n");
        EXPECT_EQ(BaseFontPoints(ReadLanguageTables("X", pack)), c.points) << c.main;
    }
}

TEST(LanguageTables, KoreanAndTheRightToLeftLanguagesAreTheOfferedOnesWithTheLargerFont) {
    std::set<std::string> scaled;
    for (const std::string& identifier : LoadLanguageList().Identifiers)
        if (BaseFontPoints(LoadLanguageTables(identifier)) == 16) scaled.insert(identifier);
    EXPECT_EQ(scaled, (std::set<std::string>{"ARABIC", "HEBREW", "KOREAN", "PERSIAN"}));
}

TEST(LanguageTables, TypefaceIsFontElseBackupElseTahoma) {
    TLanguageTables tables;
    tables.Font = "Arial Unicode MS";
    tables.Backup = "Arial";
    const struct {
        std::set<std::string> installed;
        const char* typeface;
    } cases[] = {
        {{"Arial Unicode MS", "Arial"}, "Arial Unicode MS"},
        {{"Arial"}, "Arial"},
        {{"Noto Sans CJK JP"}, "Tahoma"},
        {{}, "Tahoma"},
    };
    // The predicate stands for the installed fonts. Font is taken if installed, otherwise Backup,
    // otherwise Tahoma whatever is installed.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveTypeface(tables, [&](const std::string& name) { return c.installed.count(name) != 0; }),
                  c.typeface);
}

TEST(TextTable, LineBreakMarksBecomeCrLf) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {{"one#13#two", "one\r\ntwo"}, {"#13##13#", "\r\n\r\n"}, {"#13", "#13"}, {"", ""}, {"#1#13#3#", "#1\r\n3#"}};
    // Each #13# is replaced in a left-to-right scan. In #1#13#3# the mark starts at index 2,
    // leaving #1 and 3# around the CR LF. An unclosed #13 stays as it is.
    for (const auto& c : cases) EXPECT_EQ(ExpandLineBreaks(c.value), c.shown) << c.value;
}
