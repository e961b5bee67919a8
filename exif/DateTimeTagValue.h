#pragma once
// An EXIF date-time as a date-time number: days since 1899-12-30 with the
// time of day as the fraction (before 1899-12-30 the time is subtracted).

#include <cstdint>
#include <optional>
#include <string>

namespace orvella {

class TDateTimeTagValue {
public:
    static constexpr double kMissing = -700000.0;

    TDateTimeTagValue() = default;
    explicit TDateTimeTagValue(double value) : value_(value) {}
    static TDateTimeTagValue Missing() { return TDateTimeTagValue(); }
    // From calendar parts; missing when they do not make a valid date and time.
    static TDateTimeTagValue Encode(int year, int month, int day, int hour, int minute, int second,
                                    int millisecond = 0);

    double Value() const { return value_; }
    // Everything before 0001-01-01 counts as missing.
    bool IsMissing() const { return value_ < -693593.0; }

    // The same moment moved by a number of milliseconds.
    TDateTimeTagValue AddMilliseconds(int64_t milliseconds) const;

    // Formatted with yyyy, yy, mm/m (month), dd/d, hh/h, nn/n (minutes),
    // ss/s; every other character is copied. Empty text when missing. The
    // output does not depend on the locale.
    std::string AsText(const std::string& format) const;

    bool operator==(const TDateTimeTagValue&) const = default;

private:
    double value_ = kMissing;
};

// Reads an EXIF date text "YYYY:MM:DD HH:MM:SS" (exactly 19 characters, one
// byte each, every number in decimal digits only); the 11th, 14th and 17th
// characters are not looked at.
TDateTimeTagValue ReadExifDate(const std::string& text);

// Reads a text of one to nine decimal digits and nothing else. Cameras write
// their dates that way; a blank, a sign or a hexadecimal prefix means the
// text is something else and must not turn into a date folder.
std::optional<int32_t> ReadDecimalDigits(const std::string& text);

}  // namespace orvella
