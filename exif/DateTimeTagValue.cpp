/*
 * Converts between calendar dates and the date-time number held by TDateTimeTagValue, and formats
 * and parses EXIF dates. DaysFromCivil turns a date into days from 1970-01-01, and kDayZero shifts
 * that count to 1899-12-30. TMoment splits a number into a whole day and milliseconds, so
 * AddMilliseconds and AsText work in integers and only ToDateTime and FromDateTime touch the
 * double. ReadExifDate cuts the fixed-width text into digit fields and hands them to Encode, which
 * turns any impossible date into the missing value.
 */
#include "exif/DateTimeTagValue.h"

#include <cmath>
#include <cstdio>

namespace orvella {

namespace {

constexpr int64_t kMillisecondsPerDay = 86400000;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 in the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so a leap day is the last day of its year. An era is a block
    // of 400 years (146097 days), and it is floored for negative years.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // This inverts DaysFromCivil. The era and the year within it are found first, then the
    // March-based month. That month is shifted back to a January-based one, and the year is raised
    // for January and February.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 1899-12-30, day 0 of the date-time numbers, counted from 1970-01-01.
const int64_t kDayZero = DaysFromCivil(1899, 12, 30);

// A moment as whole days since day 0 plus milliseconds into that day.
struct TMoment {
    int64_t day;
    int64_t millisecond;
};

double ToDateTime(TMoment m) {
    const double fraction = static_cast<double>(m.millisecond) / kMillisecondsPerDay;
    // On negative days the fraction is subtracted. Day -1 with 43200000 ms (12 hours) gives -1.5,
    // and FromDateTime(-1.5) gives back day -1 and 43200000.
    return m.day >= 0 ? static_cast<double>(m.day) + fraction : static_cast<double>(m.day) - fraction;
}

TMoment FromDateTime(double value) {
    double whole = std::trunc(value);
    int64_t millisecond = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
    int64_t day = static_cast<int64_t>(whole);
    // For example, 0.9999999999 rounds to 86400000 ms and becomes day 1, millisecond 0.
    if (millisecond >= kMillisecondsPerDay) {  // rounded up to the next day
        millisecond -= kMillisecondsPerDay;
        day += value >= 0 ? 1 : -1;
    }
    // Just before day 0 the whole part is 0 but the moment lies on day -1.
    if (value < 0 && day == 0 && millisecond != 0) day = -1;
    return {day, millisecond};
}

std::string TwoDigits(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

std::optional<int32_t> ReadDecimalDigits(const std::string& text) {
    // Nine digits always fit; longer fields never occur in a date.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

TDateTimeTagValue TDateTimeTagValue::Encode(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond) {
    // The day is checked against its month, so 2021-02-29, month 0 or year 0 give Missing() rather
    // than a number.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return Missing();
    const int64_t days = DaysFromCivil(year, month, day) - kDayZero;
    const int64_t ms = ((hour * 60 + minute) * 60 + second) * 1000ll + millisecond;
    return TDateTimeTagValue(ToDateTime({days, ms}));
}

TDateTimeTagValue TDateTimeTagValue::AddMilliseconds(int64_t milliseconds) const {
    if (IsMissing()) return *this;
    const TMoment m = FromDateTime(value_);
    const int64_t linear = m.day * kMillisecondsPerDay + m.millisecond + milliseconds;
    // Division truncates toward zero, so a negative remainder is moved into the previous day. Day
    // 0 at 500 ms minus 1000 ms gives linear -500, which becomes day -1 at 86399500 ms.
    int64_t day = linear / kMillisecondsPerDay;
    int64_t ms = linear % kMillisecondsPerDay;
    if (ms < 0) {
        ms += kMillisecondsPerDay;
        --day;
    }
    return TDateTimeTagValue(ToDateTime({day, ms}));
}

std::string TDateTimeTagValue::AsText(const std::string& format) const {
    if (IsMissing()) return "";
    const TMoment m = FromDateTime(value_);
    int year, month, day;
    CivilFromDays(m.day + kDayZero, year, month, day);
    const int hour = static_cast<int>(m.millisecond / 3600000);
    const int minute = static_cast<int>(m.millisecond / 60000 % 60);
    const int second = static_cast<int>(m.millisecond / 1000 % 60);

    std::string text;
    size_t i = 0;
    auto runOf = [&](char c) {
        size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = static_cast<char>(format[i] | 0x20);
        // A whole run of one letter is consumed at once. For y, a run of one or two prints the
        // year modulo 100 in two digits, and three or more print four digits. For the other
        // letters, two or more give a zero-padded pair and one gives no padding. For 2021-03-05,
        // "yyyy-mm-dd" gives "2021-03-05" and "d.m.yy" gives "5.3.21".
        const size_t run = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? runOf(c) : 0;
        if (run == 0) {
            text += format[i++];
            continue;
        }
        switch (c) {
            case 'y': {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, run <= 2 ? "%02d" : "%04d", run <= 2 ? year % 100 : year);
                text += buffer;
                break;
            }
            case 'm': text += run >= 2 ? TwoDigits(month) : std::to_string(month); break;
            case 'd': text += run >= 2 ? TwoDigits(day) : std::to_string(day); break;
            case 'h': text += run >= 2 ? TwoDigits(hour) : std::to_string(hour); break;
            case 'n': text += run >= 2 ? TwoDigits(minute) : std::to_string(minute); break;
            case 's': text += run >= 2 ? TwoDigits(second) : std::to_string(second); break;
        }
        i += run;
    }
    return text;
}

TDateTimeTagValue ReadExifDate(const std::string& text) {
    // Only the two date colons are checked. Each field must be plain digits, and Encode then
    // rejects values out of range, such as month 0 or hour 24.
    if (text.size() != 19 || text[4] != ':' || text[7] != ':') return TDateTimeTagValue::Missing();
    const auto part = [&](size_t start, size_t length) { return ReadDecimalDigits(text.substr(start, length)); };
    const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
    const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return TDateTimeTagValue::Missing();
    return TDateTimeTagValue::Encode(*year, *month, *day, *hour, *minute, *second);
}

}  // namespace orvella
