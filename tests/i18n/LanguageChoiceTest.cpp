#include <gtest/gtest.h>

#include "i18n/LanguageChoice.h"

using namespace orvella;

// readLanguage's choice over the offered languages as carried: what the
// settings hold, then the system's language, then English.
TEST(LanguageChoice, FallsBackFromTheStoredLanguageToTheSystemsToEnglish) {
    const TLanguageList list = LoadLanguageList();
    const struct {
        const char* stored;
        TSystemLanguage system;
        const char* chosen;
    } cases[] = {
        // A stored language that is offered wins over the system's, in any case.
        {"GERMAN", {"fr_FR", "French"}, "GERMAN"},
        {"german", {"fr_FR", "French"}, "GERMAN"},
        {"PoRtUgUeSe_BrAzIlIaN", {"", ""}, "PORTUGUESE_BRAZILIAN"},
        // Misspelt, carried but not offered, or blank: the system's language.
        {"GERMANY", {"fr_FR", "French"}, "FRENCH"},
        {"URDU", {"ja_JP", "Japanese"}, "JAPANESE"},
        {"MALAYALAM", {"ms_MY", "Malay"}, "MALAY"},
        {" GERMAN", {"de_DE", "German"}, "GERMAN"},
        {"", {"de_AT", "German"}, "GERMAN"},
        {"", {"ru_RU", "Russian"}, "RUSSIAN"},
        {"", {"ko_KR", "Korean"}, "KOREAN"},
        {"", {"ar_EG", "Arabic"}, "ARABIC"},
        {"", {"he_IL", "Hebrew"}, "HEBREW"},
        {"", {"fa_IR", "Persian"}, "PERSIAN"},
        // Regional locales go to their regional packs.
        {"", {"pt_BR", "Portuguese"}, "PORTUGUESE_BRAZILIAN"},
        {"", {"pt_PT", "Portuguese"}, "PORTUGUESE_PORTUGAL"},
        {"", {"pt", "Portuguese"}, "PORTUGUESE_PORTUGAL"},
        {"", {"nb_NO", "Norwegian Bokmål"}, "NORWAY_BOKMAL"},
        {"", {"no_NO", "Norwegian"}, "NORWAY_BOKMAL"},
        {"", {"nn_NO", "Norwegian Nynorsk"}, "NORWAY_NYNORSK"},
        {"", {"zh_CN", "Chinese"}, "CHINESE_SIMPLIFIED"},
        {"", {"zh_SG", "Chinese"}, "CHINESE_SIMPLIFIED"},
        {"", {"af_ZA", "Afrikaans"}, "AFRICAN"},
        // A language whose pack is not offered, or no language at all: English.
        {"", {"zh_TW", "Chinese"}, "ENGLISH"},
        {"", {"ur_PK", "Urdu"}, "ENGLISH"},
        {"", {"pl_PL", "Polish"}, "ENGLISH"},
        {"", {"", ""}, "ENGLISH"},
        {"KLINGON", {"xx_XX", ""}, "ENGLISH"},
        // A name that only looks like an identifier is not one.
        {"", {"", "Malayalam"}, "ENGLISH"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguage(c.stored, c.system, list), c.chosen)
            << '"' << c.stored << "\" on " << c.system.LocaleName << " / " << c.system.EnglishName;
}

TEST(LanguageChoice, RegionalPacksByLanguageAndRegion) {
    const struct {
        const char* locale;
        const char* identifier;
    } cases[] = {
        {"pt_BR", "PORTUGUESE_BRAZILIAN"}, {"pt-br", "PORTUGUESE_BRAZILIAN"}, {"pt_PT", "PORTUGUESE_PORTUGAL"},
        {"pt_AO", "PORTUGUESE_PORTUGAL"},  {"PT", "PORTUGUESE_PORTUGAL"},     {"nb", "NORWAY_BOKMAL"},
        {"no", "NORWAY_BOKMAL"},           {"nn_NO", "NORWAY_NYNORSK"},       {"zh_CN", "CHINESE_SIMPLIFIED"},
        {"zh_SG", "CHINESE_SIMPLIFIED"},   {"zh_TW", ""},                     {"zh_HK", ""},
        {"zh", ""},                        {"af", "AFRICAN"},                 {"de_DE", ""},
        {"", ""},                          {"ptx_BR", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RegionalLanguageIdentifier(c.locale), c.identifier) << c.locale;
}
