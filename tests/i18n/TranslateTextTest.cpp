/*
 * Checks TranslateText against whatever table SetStringsTable installed last. A whole text is
 * matched ignoring letter case only, and with no match or no table the text comes back unchanged.
 * Tables from LoadLanguageTables translate as their language names say. Each test ends by
 * installing an empty table, so later tests start with no language.
 */
#include <gtest/gtest.h>

#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"

using namespace orvella;

TEST(TranslateText, LooksUpTheWholeTextIgnoringLetterCaseOnly) {
    EXPECT_EQ(TranslateText("Recovery completed"), "Recovery completed") << "no language: the text answers itself";
    SetStringsTable({{"Recovery completed", "Wiederherstellung abgeschlossen"},
                     {"Cancel", "Abbrechen"},
                     {"cancel", "second of two equal names"},
                     {"Empty", ""}});
    EXPECT_EQ(TranslateText("Recovery completed"), "Wiederherstellung abgeschlossen");
    EXPECT_EQ(TranslateText("RECOVERY COMPLETED"), "Wiederherstellung abgeschlossen");
    // "Cancel" and "cancel" both match a lowercase lookup, so this pins that the row listed
    // earlier wins.
    EXPECT_EQ(TranslateText("cancel"), "Abbrechen") << "the first of two equal names answers";
    EXPECT_EQ(TranslateText(" Cancel"), " Cancel") << "the text is not trimmed";
    EXPECT_EQ(TranslateText("Empty"), "") << "an empty translation is a translation";
    EXPECT_EQ(TranslateText(""), "");
    EXPECT_EQ(TranslateText("Unknown text"), "Unknown text");
    // Installing an empty table must drop every earlier row rather than merge with them, as the
    // next lookup shows.
    SetStringsTable({});
    EXPECT_EQ(TranslateText("Cancel"), "Cancel");
}

TEST(TranslateText, SpeaksThePackOfTheTablesItIsGiven) {
    SetStringsTable(LoadLanguageTables("GERMAN").Strings);
    EXPECT_EQ(TranslateText("Cancel"), "Abbrechen");
    EXPECT_EQ(TranslateText("Recovery completed"), "Wiederherstellung abgeschlossen");
    SetStringsTable(LoadLanguageTables("JAPANESE").Strings);
    EXPECT_EQ(TranslateText("Cancel"), "キャンセル");
    // The English pack maps each text onto itself, so the result equals the input.
    SetStringsTable(LoadLanguageTables("ENGLISH").Strings);
    EXPECT_EQ(TranslateText("Cancel"), "Cancel");
    SetStringsTable({});
}
