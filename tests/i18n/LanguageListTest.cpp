/*
 * Checks how offered languages are picked: IsAcceptedLanguage as a case-sensitive substring test,
 * the default list that LoadLanguageList builds from the catalogue and packs, and a list built
 * from given catalogue lines with packs opened by a supplied function. Identifiers and display
 * names are held in two parallel vectors that must stay aligned index by index.
 */
#include <gtest/gtest.h>

#include <map>

#include "i18n/LanguageList.h"
#include "i18n/LanguagePack.h"

using namespace orvella;

// An entry passes when it occurs anywhere in the accepted text, so fragments such as MAN or
// AN,ITAL pass while MALAYALAM and lower-case or padded entries fail. The empty entry, a substring
// of any text, is still rejected.
TEST(LanguageList, AcceptanceIsAPlainCaseSensitiveSubstringTest) {
    const struct {
        const char* entry;
        bool accepted;
    } cases[] = {
        {"GERMAN", true},     {"MALAY", true},  {"MALAYALAM", false}, {"MAN", true},        // inside GERMAN
        {"english", false},   {"", false},      {"URDU", false},    {",GERMAN,", true},   // commas are text too
        {"ENGLISH ", false},  {"AN,ITAL", true}, {"TURKISH,KOREAN", true}, {"KLINGON", false},
        {"ARABIC", true},     {"HEBREW", true}, {"PERSIAN", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAcceptedLanguage(c.entry), c.accepted) << '"' << c.entry << '"';
}

TEST(LanguageList, OffersTheTwentyFiveLanguagesInCatalogueOrderWithTheirOwnNames) {
    const TLanguageList list = LoadLanguageList();
    const std::vector<std::string> identifiers = {
        "AFRICAN", "ARABIC", "BULGARIAN", "CATALAN", "CHINESE_SIMPLIFIED", "DANISH", "DUTCH", "ENGLISH", "FINNISH",
        "FRENCH", "GERMAN", "HEBREW", "ITALIAN", "JAPANESE", "KOREAN", "MALAY", "NORWAY_BOKMAL", "NORWAY_NYNORSK",
        "PERSIAN", "PORTUGUESE_BRAZILIAN", "PORTUGUESE_PORTUGAL", "RUSSIAN", "SPANISH", "SWEDISH", "TURKISH"};
    const std::vector<std::string> names = {
        "Afrikaans", "العربية", "Български", "Català", "简体中文", "Dansk", "Nederlands", "English", "Suomi",
        "Français", "Deutsch", "עברית", "Italiano", "日本語", "한국어", "Bahasa Melayu", "Norsk bokmål", "Norsk nynorsk",
        "فارسی", "Português do Brasil", "Português", "Русский", "Español", "Svenska", "Türkçe"};
    EXPECT_EQ(list.Identifiers, identifiers);
    EXPECT_EQ(list.Names, names);
    // IndexOf counts from AFRICAN at 0, so GERMAN is 10; a name not in the list, or an empty one,
    // gives -1.
    EXPECT_EQ(list.IndexOf("GERMAN"), 10);
    EXPECT_EQ(list.IndexOf("german"), 10) << "the list is searched without regard to case";
    EXPECT_EQ(list.IndexOf("MALAYALAM"), -1);
    EXPECT_EQ(list.IndexOf(""), -1);
}

// Of the six lines only GERMAN, MAN and ENGLISH pass acceptance. MAN's pack lacks Name, so an
// empty name holds its slot. Section and key names match regardless of case.
TEST(LanguageList, NamesStayAlignedWhenAPackHasNoName) {
    const std::map<std::string, std::string> packs = {
        {"GERMAN", "\xEF\xBB\xBF[main]\r\nName=Deutsch\r\n"},
        {"MAN", "[main]\r\nScale=doScale\r\n"},  // no Name
        {"ENGLISH", "[MAIN]\r\nNAME=English\r\n"},
    };
    const TPackOpener open = [&packs](const std::string& identifier) {
        const auto found = packs.find(identifier);
        if (found == packs.end()) throw EResNotFound(identifier);
        return TMemIniFile::FromBytes(found->second);
    };
    const TLanguageList list = LoadLanguageList({"GERMAN", "", "english", "MAN", "URDU", "ENGLISH"}, open);
    EXPECT_EQ(list.Identifiers, (std::vector<std::string>{"GERMAN", "MAN", "ENGLISH"}));
    EXPECT_EQ(list.Names, (std::vector<std::string>{"Deutsch", "", "English"}));
    // ITALIAN passes acceptance, but the opener has no pack for it, so the not-found exception
    // escapes the loader.
    EXPECT_THROW(LoadLanguageList({"ITALIAN"}, open), EResNotFound) << "an offered language without its pack";
}
