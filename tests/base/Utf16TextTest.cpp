/*
 * Checks the std::u16string and std::string conversions in Utf16Text: round trips across planes
 * and with embedded NUL, and U+FFFD for broken sequences.
 */
#include <gtest/gtest.h>

#include "base/Utf16Text.h"

using namespace orvella;

TEST(Utf16Text, RoundTripsEveryPlaneAndReplacesBrokenSequences) {
    const struct {
        const char* name;
        std::u16string units;
        std::string utf8;
    } cases[] = {
        {"ASCII", u"1.5.0.16", "1.5.0.16"},
        {"Latin and euro", u"\u00DCn\u00EF \u20AC", "\xC3\x9Cn\xC3\xAF \xE2\x82\xAC"},
        {"outside the basic plane", u"\U0001F4F7", "\xF0\x9F\x93\xB7"},
        {"embedded NUL kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    // Both directions are checked for each case, so every case is a round trip; the name is
    // streamed to tell failing cases apart.
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToUtf8(c.units), c.utf8) << c.name;
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.units) << c.name;
    }
}

TEST(Utf16Text, BrokenInputBecomesReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x'}), replacement + "x");  // high surrogate alone
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), replacement);             // low surrogate first
    EXPECT_EQ(Utf8ToUtf16("\xC3"), u"\uFFFD");                               // cut off
    // Unlike the byte-order functions tested in UnicodeText, an overlong form or an encoded
    // surrogate gives a single U+FFFD here for the whole sequence.
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");                           // overlong slash
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD");                       // encoded surrogate
    EXPECT_EQ(Utf8ToUtf16("\xFF" "a"), u"\uFFFDa");
}
