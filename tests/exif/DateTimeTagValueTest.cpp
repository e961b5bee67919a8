/*
 * Checks the day-number date type and the EXIF date text reader. Encode turns calendar fields into
 * days counted from 1899-12-30, with the time as a fraction, and AsText formats such a value with
 * the folder patterns. AddMilliseconds shifts a value. ReadExifDate and ReadDecimalDigits turn
 * text into these values and answer missing or nullopt for anything not strictly formed.
 */
#include <gtest/gtest.h>

#include "exif/DateTimeTagValue.h"

using namespace orvella;

TEST(DateTimeTagValue, DateNumbersCountDaysFrom18991230) {
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 30, 0, 0, 0).Value(), 0.0);
    // Two whole days after day 0, plus half a day for noon, gives 2.5.
    EXPECT_EQ(TDateTimeTagValue::Encode(1900, 1, 1, 12, 0, 0).Value(), 2.5);
    // Before day 0 the time of day is subtracted.
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 29, 6, 0, 0).Value(), -1.25);
    EXPECT_EQ(TDateTimeTagValue::Encode(1, 1, 1, 0, 0, 0).Value(), -693593.0);
    EXPECT_FALSE(TDateTimeTagValue::Encode(1, 1, 1, 0, 0, 0).IsMissing());
    EXPECT_TRUE(TDateTimeTagValue::Encode(2023, 2, 29, 0, 0, 0).IsMissing());
    EXPECT_FALSE(TDateTimeTagValue::Encode(2024, 2, 29, 0, 0, 0).IsMissing());
    // A value below -693593.0, the number of 0001-01-01, reads as missing.
    EXPECT_TRUE(TDateTimeTagValue(-693593.5).IsMissing());
}

TEST(DateTimeTagValue, AsTextWritesTheFolderFormats) {
    const TDateTimeTagValue d = TDateTimeTagValue::Encode(2014, 5, 6, 12, 34, 56);
    struct Case {
        const char* format;
        const char* expected;
    };
    // Single letters such as d and m give unpadded numbers, and yy gives the last two digits of
    // the year.
    const Case cases[] = {
        {"yyyy-mm-dd/", "2014-05-06/"}, {"yyyy-mm/", "2014-05/"},   {"yyyy/", "2014/"},
        {"yyyy-mm-dd\\", "2014-05-06\\"}, {"yyyy\\", "2014\\"},     {"yyyy-mm-dd hh:nn:ss", "2014-05-06 12:34:56"},
        {"d.m.yy", "6.5.14"},
    };
    for (const auto& c : cases) EXPECT_EQ(d.AsText(c.format), c.expected) << c.format;
    EXPECT_EQ(TDateTimeTagValue::Missing().AsText("yyyy/"), "");
    EXPECT_EQ(TDateTimeTagValue::Encode(1899, 12, 29, 23, 59, 59).AsText("yyyy-mm-dd hh:nn:ss"), "1899-12-29 23:59:59");
    // Years below 1000 are padded to four digits.
    EXPECT_EQ(TDateTimeTagValue::Encode(33, 3, 7, 1, 2, 3).AsText("yyyy-mm-dd/"), "0033-03-07/");
}

TEST(DateTimeTagValue, MillisecondsMoveTheMomentAcrossDays) {
    // 23:59:59 plus 1.5 s is 00:00:00.5 of the next year, and the text drops the half second.
    const auto d = TDateTimeTagValue::Encode(2014, 12, 31, 23, 59, 59).AddMilliseconds(1500);
    EXPECT_EQ(d.AsText("yyyy-mm-dd hh:nn:ss"), "2015-01-01 00:00:00");
    // One second before day 0 crosses into negative numbers and must still read as the previous
    // evening.
    const auto before = TDateTimeTagValue::Encode(1899, 12, 30, 0, 0, 0).AddMilliseconds(-1000);
    EXPECT_EQ(before.AsText("yyyy-mm-dd hh:nn:ss"), "1899-12-29 23:59:59");
}

TEST(ExifDateText, ReadsOnlyNineteenCharactersWithColonsAtFiveAndEight) {
    struct Case {
        std::string text;
        const char* expected;  // "" when missing
    };
    // Besides the fixed length and the two colons, every field must be a valid calendar or clock
    // value, or the result is missing.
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
        {"0214:05:06 12:34:56", "0214-05-06 12:34:56"},
        // Every number is decimal digits only: no blanks, signs or hexadecimal.
        {" 201:05:06 12:34:56", ""},
        {"0x7E:05:06 12:34:56", ""},
        {"2014:$C:06 12:34:56", ""},
        {"2014:x5:06 12:34:56", ""},
        {"2014:05:0A 12:34:56", ""},
        {"2014:+5:06 12:34:56", ""},
        {"2014:-5:06 12:34:56", ""},
        {"2014:5 :06 12:34:56", ""},
        {"2014:05:06  2:34:56", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadExifDate(c.text).AsText("yyyy-mm-dd hh:nn:ss"), c.expected) << c.text;
}

TEST(ExifDateText, NumbersAreDecimalDigitsAndNothingElse) {
    const struct {
        const char* text;
        std::optional<int32_t> expected;
    } cases[] = {
        {"42", 42},       {"007", 7},     {"999999999", 999999999},
        {"", std::nullopt}, {" 42", std::nullopt}, {"42 ", std::nullopt}, {"+7", std::nullopt},
        {"-7", std::nullopt}, {"0x1F", std::nullopt}, {"$C", std::nullopt}, {"1a", std::nullopt},
        {"1234567890", std::nullopt},  // longer than any date field, and past 32 bits soon after
    };
    // The limit is the digit count, not the value: 1234567890 fits in int32_t yet is refused,
    // while nine digits pass.
    for (const auto& c : cases) EXPECT_EQ(ReadDecimalDigits(c.text), c.expected) << '"' << c.text << '"';
}
