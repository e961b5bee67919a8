/*
 * Tests the version rules: exactly four dot-separated decimal numbers, each at most 4294967295,
 * with no sign, blank or other character; comparison number by number; trimming only at both ends;
 * and one version= field in a trusted comment.
 */
#include <gtest/gtest.h>

#include "update/UpdateVersion.h"

using namespace orvella;

TEST(UpdateVersion, OnlyFourPlainNumbersParse) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"1.5.0.16", true},
        {"0.0.0.0", true},
        {"4294967295.1.1.1", true},
        {"1.05.0.16", true},
        {"", false},
        {"1.5.0", false},
        {"1.5.0.16.1", false},
        {"1.5..16", false},
        {"1.5.0.", false},
        {".1.5.0", false},
        {"1.5.0.16\n", false},  // the caller trims
        {" 1.5.0.16", false},
        {"1.5.0.-16", false},
        {"1.5.0.+16", false},
        {"1.5.0.16a", false},
        {"4294967296.1.1.1", false},
        {"v1.5.0.16", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseUpdateVersion(c.text).has_value(), c.parses) << "\"" << c.text << "\"";
}

TEST(UpdateVersion, NumbersCompareOneByOneNotAsText) {
    const auto v = [](const char* text) { return *ParseUpdateVersion(text); };
    EXPECT_LT(v("1.5.0.10"), v("1.5.0.16"));
    EXPECT_LT(v("1.5.0.16"), v("1.5.0.100"));
    EXPECT_LT(v("1.5.0.9"), v("1.5.0.16"));
    EXPECT_LT(v("1.5.0.100"), v("1.6.0.0"));
    EXPECT_LT(v("1.9.9.9"), v("2.0.0.0"));
    EXPECT_EQ(v("1.05.0.16"), v("1.5.0.16"));
}

TEST(UpdateVersion, TrimmingTakesWhiteSpaceAndLineEndsFromBothEnds) {
    EXPECT_EQ(TrimmedVersionText("1.5.0.16\n"), "1.5.0.16");
    EXPECT_EQ(TrimmedVersionText(" \t1.5.0.16\r\n\r\n"), "1.5.0.16");
    // A blank inside stays, so that text still fails ParseUpdateVersion.
    EXPECT_EQ(TrimmedVersionText("1.5 .0.16"), "1.5 .0.16");
    EXPECT_EQ(TrimmedVersionText(" \r\n"), "");
}

// The field counts at the comment's start or after a blank or tab, must appear once and parse in
// full; "myversion=" and a bare number do not count.
TEST(UpdateVersion, TheTrustedCommentNamesOneVersion) {
    const struct {
        const char* comment;
        const char* version;  // nullptr: none
    } cases[] = {
        {"orvella update version=1.5.0.17", "1.5.0.17"},
        {"version=1.5.0.17", "1.5.0.17"},
        {"timestamp:1700000000\tversion=1.5.0.17\tfile:update.ini", "1.5.0.17"},
        {"timestamp:1700000000\tfile:update.ini", nullptr},
        {"orvella update 1.5.0.17", nullptr},
        {"orvella update version=", nullptr},
        {"orvella update version=1.5.0.17 version=1.5.0.10", nullptr},
        {"orvella update version=1.5.0.17x", nullptr},
        {"orvella update myversion=1.5.0.17", nullptr},
    };
    for (const auto& c : cases) {
        const auto version = TrustedCommentVersion(c.comment);
        if (c.version == nullptr)
            EXPECT_FALSE(version.has_value()) << c.comment;
        else
            EXPECT_EQ(version, ParseUpdateVersion(c.version)) << c.comment;
    }
}
