#include "exif/ExifTag.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/AnsiText.h"
#include "base/UnicodeText.h"
#include "exif/ExifSection.h"

namespace orvella {

namespace {

constexpr size_t kMaxCachedText = 4096;

// The Windows title, comment, author, keywords and subject tags of the
// primary directory: BYTE arrays that hold UTF-16LE text.
bool IsWindowsTextTag(const TExifSection* section, uint16_t tagId) {
    return section != nullptr && section->Kind() == skPrimary && tagId >= 0x9C9B && tagId <= 0x9C9F;
}

std::string HexText(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// General format with up to 15 significant digits, '.' as the decimal
// separator whatever the locale, exponents written as E-7 / E20.
std::string FloatText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    for (char& c : text)
        if (c == ',') c = '.';
    const size_t e = text.find('E');
    if (e != std::string::npos) {
        std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
        std::string sign;
        if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
            if (exponent[0] == '-') sign = "-";
            exponent.erase(0, 1);
        }
        exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
        text = mantissa + "E" + sign + exponent;
    }
    return text;
}

template <typename T>
T ValueAt(const std::vector<uint8_t>& bytes, size_t index) {
    T v;
    std::memcpy(&v, bytes.data() + index * sizeof(T), sizeof(T));
    return v;
}

std::string ElementText(uint16_t type, const std::vector<uint8_t>& bytes, size_t i) {
    switch (type) {
        case tiff::kByte: return std::to_string(ValueAt<uint8_t>(bytes, i));
        case tiff::kShort: return std::to_string(ValueAt<uint16_t>(bytes, i));
        case tiff::kLong: return std::to_string(ValueAt<uint32_t>(bytes, i));
        case tiff::kSByte: return std::to_string(ValueAt<int8_t>(bytes, i));
        case tiff::kSShort: return std::to_string(ValueAt<int16_t>(bytes, i));
        case tiff::kSLong:
        case tiff::kIfd: return std::to_string(ValueAt<int32_t>(bytes, i));
        case tiff::kRational:
        case tiff::kSRational: {
            const int32_t numerator = ValueAt<int32_t>(bytes, 2 * i);
            const int32_t denominator = ValueAt<int32_t>(bytes, 2 * i + 1);
            if (denominator == 0) return "";
            if (denominator == 1) return std::to_string(static_cast<uint32_t>(numerator));
            return std::to_string(numerator) + "/" + std::to_string(denominator);
        }
        case tiff::kFloat: return FloatText(ValueAt<float>(bytes, i));
        case tiff::kDouble: return FloatText(ValueAt<double>(bytes, i));
        default: return "";
    }
}

// Several values are joined with commas; an item holding a blank (or a
// character below it), a comma or a double quote goes into double quotes.
std::string QuotedItem(const std::string& item) {
    bool needsQuotes = false;
    for (unsigned char c : item)
        if (c <= ' ' || c == ',' || c == '"') needsQuotes = true;
    if (!needsQuotes) return item;
    std::string quoted = "\"";
    for (char c : item) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

TExifTag::TExifTag(TExifSection* section, const TTiffTagInfo& entry,
                   std::shared_ptr<const std::vector<uint8_t>> value)
    : section_(section),
      tagId_(entry.TagId),
      typeCode_(entry.IsWellFormed() ? entry.TypeCode : tiff::kUndefined),
      valueCount_(entry.IsWellFormed() ? entry.ValueCount : 0),
      value_(std::move(value)),
      wellFormed_(entry.IsWellFormed()),
      originalDataOffset_(entry.ValueOffset),
      originalDataSize_(static_cast<int32_t>(value_->size())) {}

const ITiffDirectory* TExifTag::Owner() const { return section_; }

std::string TExifTag::ToString() const {
    if (!cachedText_.empty()) return cachedText_;
    std::string text = BuildText();
    // Long texts are built again when asked for: thousands of tags may share
    // one long value, and keeping its text once per tag would undo the sharing.
    if (text.size() <= kMaxCachedText) cachedText_ = text;
    return text;
}

std::string TExifTag::BuildText() const {
    if (valueCount_ == 0) return "";
    switch (typeCode_) {
        case tiff::kAscii:
            // The last byte is taken for the closing 00 whatever it is; 00
            // bytes inside stay in the text.
            return AnsiToUtf8(value_->data(), value_->size() - 1);
        case tiff::kUndefined: return HexText(*value_);
        case tiff::kByte:
            if (IsWindowsTextTag(section_, tagId_)) {
                const int32_t units = valueCount_ / 2 - 1;
                return units > 0 ? Utf16ToUtf8(value_->data(), static_cast<size_t>(units), false) : "";
            }
            break;
        default: break;
    }
    const size_t count = static_cast<size_t>(valueCount_);
    if (count == 1) return ElementText(typeCode_, *value_, 0);
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        text += QuotedItem(ElementText(typeCode_, *value_, i));
    }
    return text;
}

}  // namespace orvella
