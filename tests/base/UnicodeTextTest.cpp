/*
 * Checks conversions between UTF-8 and UTF-16 held as raw bytes, where a flag selects big-endian
 * order, and checks that damaged input in either direction comes out as replacement characters
 * instead of failing.
 */
#include <gtest/gtest.h>

#include "base/UnicodeText.h"

using namespace orvella;

namespace {

// Drops only the literal's terminating NUL and keeps embedded ones, which a std::string built from
// a const char* would cut off.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

const uint8_t* Data(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

}  // namespace

TEST(UnicodeText, Utf16InBothByteOrders) {
    const struct {
        std::string utf8;
        std::string littleEndian;
    } cases[] = {
        {"A\xC3\xA9", Bytes("A\0\xE9\0")},
        {"\xE2\x82\xAC", Bytes("\xAC\x20")},
        {"\xF0\x9F\x98\x80", Bytes("\x3D\xD8\x00\xDE")},  // U+1F600 as a surrogate pair
    };
    for (const auto& c : cases) {
        std::string bigEndian = c.littleEndian;
        // The big-endian bytes are built by swapping each two-byte pair of the little-endian form,
        // so each case lists only one order.
        for (size_t i = 0; i + 1 < bigEndian.size(); i += 2) std::swap(bigEndian[i], bigEndian[i + 1]);
        EXPECT_EQ(Utf8ToUtf16(c.utf8, false), c.littleEndian);
        EXPECT_EQ(Utf8ToUtf16(c.utf8, true), bigEndian);
        // The count passed is in 16-bit units, half the byte count.
        EXPECT_EQ(Utf16ToUtf8(Data(c.littleEndian), c.littleEndian.size() / 2, false), c.utf8);
        EXPECT_EQ(Utf16ToUtf8(Data(bigEndian), bigEndian.size() / 2, true), c.utf8);
    }
}

TEST(UnicodeText, DamagedInputBecomesReplacementCharacters) {
    // A high surrogate is followed by 'A' instead of a low surrogate; the 'A' is still decoded
    // after the replacement.
    const std::string loneHigh = Bytes("\x3D\xD8" "A\0");
    EXPECT_EQ(Utf16ToUtf8(Data(loneHigh), 2, false), "\xEF\xBF\xBD" "A");
    const std::string loneLow = Bytes("\x00\xDE");
    EXPECT_EQ(Utf16ToUtf8(Data(loneLow), 1, false), "\xEF\xBF\xBD");

    const struct {
        std::string utf8;
        std::string littleEndian;
    } cases[] = {
        {"\xC3", Bytes("\xFD\xFF")},                         // cut short
        {"\xC3" "A", Bytes("\xFD\xFF" "A\0")},               // continuation missing
        {"\xC0\xAF", Bytes("\xFD\xFF\xFD\xFF")},             // overlong form
        {"\xED\xA0\x80", Bytes("\xFD\xFF\xFD\xFF\xFD\xFF")},  // an encoded surrogate
        {"\xFF", Bytes("\xFD\xFF")},
    };
    // A byte that cannot start or continue a valid sequence becomes its own U+FFFD, so the
    // overlong form gives two replacements and the encoded surrogate gives three.
    for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8, false), c.littleEndian);
}
