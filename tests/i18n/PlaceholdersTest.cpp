/*
 * Checks that FillPlaceholders puts the next number into each %d and FillTextPlaceholders the next
 * text into each %s, in order and wherever the language places them. Placeholders left over stay
 * as written, and a substituted text is never read as a format.
 */
#include <gtest/gtest.h>

#include "i18n/Placeholders.h"

using namespace orvella;

TEST(PlaceholdersTest, EachPlaceholderTakesTheNextNumberWhereverTheLanguagePutsIt) {
    EXPECT_EQ(FillPlaceholders("%d h %d m %d s", {1, 2, 3}), "1 h 2 m 3 s");
    EXPECT_EQ(FillPlaceholders("読み取れないセクター %d 個", {12}), "読み取れないセクター 12 個");
    EXPECT_EQ(FillPlaceholders("%d%d", {4, 5}), "45");
    EXPECT_EQ(FillPlaceholders("no number", {7}), "no number");
    EXPECT_EQ(FillPlaceholders("%d and %d", {9}), "9 and %d");
    EXPECT_EQ(FillPlaceholders("100%", {1}), "100%");
    // Minus three billion lies outside 32-bit int, so this pins that the numbers are printed at
    // full 64-bit width.
    EXPECT_EQ(FillPlaceholders("%d", {-3000000000LL}), "-3000000000");
}

TEST(PlaceholdersTest, EachTextPlaceholderTakesTheNextNameAndNeverReadsTheNameAsAFormat) {
    EXPECT_EQ(FillTextPlaceholders("Der Ordner „%s“ ist voll", {"/media/out"}), "Der Ordner „/media/out“ ist voll");
    EXPECT_EQ(FillTextPlaceholders("%s → %s", {"/a %s b", "%d"}), "/a %s b → %d");
    EXPECT_EQ(FillTextPlaceholders("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(FillTextPlaceholders("%d stays", {"x"}), "%d stays");
}
