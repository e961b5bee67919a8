#include <gtest/gtest.h>

#include "exif/DateTimeTagValue.h"

using namespace orvella;

TEST(DateTimeTagValue, DateNumbersCountDaysFrom18991230) {
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 30, 0, 0, 0).Value(), 0.0);
    EXPECT_EQ(TDateTimeTagValue::Encode(1900, 1, 1, 12, 0, 0).Value(), 2.5);
    // Before day 0 the time of day is subtracted.
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 29, 6, 0, 0).Value(), -1.25);
    EXPECT_EQ(TDateTimeTagValue::Encode(1, 1, 1, 0, 0, 0).Value(), -693593.0);
    EXPECT_FALSE(TDateTimeTagValue::Encode(1, 1, 1, 0, 0, 0).IsMissing());
    EXPECT_TRUE(TDateTimeTagValue::Encode(2023, 2, 29, 0, 0, 0).IsMissing());
    EXPECT_FALSE(TDateTimeTagValue::Encode(2024, 2, 29, 0, 0, 0).IsMissing());
    EXPECT_TRUE(TDateTimeTagValue(-693593.5).IsMissing());
}

TEST(DateTimeTagValue, AsTextWritesTheFolderFormats) {
    const TDateTimeTagValue d = TDateTimeTagValue::Encode(2014, 5, 6, 12, 34, 56);
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"yyyy-mm-dd/", "2014-05-06/"}, {"yyyy-mm/", "2014-05/"},   {"yyyy/", "2014/"},
        {"yyyy-mm-dd\\", "2014-05-06\\"}, {"yyyy\\", "2014\\"},     {"yyyy-mm-dd hh:nn:ss", "2014-05-06 12:34:56"},
        {"d.m.yy", "6.5.14"},
    };
    for (const auto& c : cases) EXPECT_EQ(d.AsText(c.format), c.expected) << c.format;
    EXPECT_EQ(TDateTimeTagValue::Missing().AsText("yyyy/"), "");
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 29, 23, 59, 59).AsText("yyyy-mm-dd hh:nn:ss"), "1899-12-29 23:59:59");
    EXPECT_EQ(TDateTimeTagValue::Encode(33, 3, 7, 1, 2, 3).AsText("yyyy-mm-dd/"), "0033-03-07/");
}

TEST(DateTimeTagValue, MillisecondsMoveTheMomentAcrossDays) {
    const auto d = TDateTimeTagValue::Encode(2014, 12, 31, 23, 59, 59).AddMilliseconds(1500);
    EXPECT_EQ(d.AsText("yyyy-mm-dd hh:nn:ss"), "2015-01-01 00:00:00");
    const auto before = TDateTimeTagValue::Encode(1899, 12, 30, 0, 0, 0).AddMilliseconds(-1000);
    EXPECT_EQ(before.AsText("yyyy-mm-dd hh:nn:ss"), "1899-12-29 23:59:59");
}

TEST(ExifDateText, ReadsOnlyNineteenCharactersWithColonsAtFiveAndEight) {
    struct Case {
        std::string text;
        const char* expected;  // "" when missing
    };
    const Case cases[] = {
        {"2014:05:06 12:34:56", "2014-05-06 12:34:56"},
        {"2014:05:06T12:34:56", "2014-05-06 12:34:56"},   // 11th character not looked at
        {"2014:05:06 12-34.56", "2014-05-06 12:34:56"},   // nor the 14th and 17th
        {"2014-05-06 12:34:56", ""},                      // the 5th must be ':'
        {"2014:05-06 12:34:56", ""},                      // the 8th too
        {"2014:05:06 12:34:56 ", ""},                     // 20 characters
        {"2014:05:06 12:34:5", ""},
        {"0000:00:00 00:00:00", ""},                      // a camera without a clock
        {"2014:02:30 12:34:56", ""},
        {"2014:05:06 24:00:00", ""},
        {"2014:05:06 12:60:00", ""},
        {" 214:05:06 12:34:56", "0214-05-06 12:34:56"},   // leading blanks are allowed
        {"2014:$C:06 12:34:56", "2014-12-06 12:34:56"},   // hexadecimal after $
        {"2014:x5:06 12:34:56", "2014-05-06 12:34:56"},
        {"2014:+5:06 12:34:56", "2014-05-06 12:34:56"},
        {"2014:5 :06 12:34:56", ""},                      // nothing may follow the digits
        {"2014:-5:06 12:34:56", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadExifDate(c.text).AsText("yyyy-mm-dd hh:nn:ss"), c.expected) << c.text;
}

TEST(ExifDateText, IntegersReadLikeThePlatformsStrictConversion) {
    EXPECT_EQ(ReadInteger("  42"), 42);
    EXPECT_EQ(ReadInteger("-7"), -7);
    EXPECT_EQ(ReadInteger("0x1F"), 31);
    EXPECT_EQ(ReadInteger("$FFFFFFFF"), -1);
    EXPECT_EQ(ReadInteger("2147483647"), 2147483647);
    EXPECT_EQ(ReadInteger("-2147483648"), INT32_MIN);
    EXPECT_EQ(ReadInteger("2147483648"), std::nullopt);
    EXPECT_EQ(ReadInteger(""), std::nullopt);
    EXPECT_EQ(ReadInteger("0x"), std::nullopt);
    EXPECT_EQ(ReadInteger("12 "), std::nullopt);
    EXPECT_EQ(ReadInteger("1a"), std::nullopt);
}
