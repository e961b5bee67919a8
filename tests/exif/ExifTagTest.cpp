/*
 * Checks how TExifTag turns value bytes into text. TextOf builds a one-entry IFD0 with
 * TTiffWriter, wraps it in a JPEG, loads it and returns ToString of the tag it finds. The cases
 * cover each TIFF type code, both byte orders, a value offset pointing outside the block, and the
 * Windows text tags, which decode as UTF-16LE in the primary section but stay BYTE lists in the
 * Exif section.
 */
#include <gtest/gtest.h>

#include "ExifTestBytes.h"
#include "exif/ExifData.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// Loads a picture whose IFD0 holds one tag and answers that tag's text.
std::string TextOf(uint16_t tag, uint16_t type, uint32_t count, const TByteVector& fileBytes, bool bigEndian = false,
                   bool* wellFormed = nullptr) {
    // fileBytes are written unchanged, so for a big-endian block the caller must supply the value
    // already in big-endian order.
    TTiffWriter w(bigEndian);
    w.Add(w.NewIfd(), tag, type, count, fileBytes);
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    // EXPECT is used instead of ASSERT because gtest's ASSERT cannot sit in a function returning a
    // value. A failed load then ends as <not found>.
    EXPECT_TRUE(exif.LoadFromStream(s));
    TExifTag* found = nullptr;
    if (!exif.Sections(skPrimary).Find(tag, found)) return "<not found>";
    if (wellFormed) *wellFormed = found->WellFormed();
    return found->ToString();
}

// Packs values as little-endian units, matching TTiffWriter's default order. Any width other than
// 1 or 2 writes four bytes.
TByteVector LE(std::initializer_list<uint32_t> values, int width) {
    TBytes b;
    for (auto v : values) {
        if (width == 1) b.U8(static_cast<uint8_t>(v));
        else if (width == 2) b.U16(static_cast<uint16_t>(v));
        else b.U32(v);
    }
    return b;
}

}  // namespace

TEST(ExifTag, ToStringFollowsTheTypeOfTheValue) {
    struct Case {
        const char* name;
        uint16_t tag, type;
        uint32_t count;
        TByteVector bytes;
        std::string expected;
    };
    // ASCII drops exactly one closing 00, so a value without one loses its real last byte. Bytes
    // outside ASCII come out re-encoded as UTF-8. UNDEFINED prints as uppercase hex with no
    // separator. A RATIONAL over 1 prints its numerator unsigned, but over any other denominator
    // the numerator is signed 32-bit: 3000000000 - 4294967296 = -1294967296. A zero denominator
    // gives an empty item that still keeps its comma. A DOUBLE is given as two LONGs, low half
    // first. The Windows tags decode byte pairs as UTF-16LE, and a one-byte value gives empty
    // text.
    const Case cases[] = {
        {"ASCII with three closing 00s keeps two", 271, 2, 8, {'C', 'a', 'n', 'o', 'n', 0, 0, 0}, std::string("Canon\0\0", 7)},
        {"ASCII of only the 00", 271, 2, 1, {0}, ""},
        {"ASCII without closing 00 loses its last byte", 271, 2, 5, {'N', 'I', 'K', 'O', 'N'}, "NIKO"},
        {"ASCII in the ANSI code page", 271, 2, 4, {'A', 0xE9, 0x80, 0}, "A\xC3\xA9\xE2\x82\xAC"},
        {"UNDEFINED as hex", 271, 7, 5, {0x00, 0xAB, 0x10, 'z', 0xFF}, "00AB107AFF"},
        {"count 0", 271, 2, 0, {}, ""},
        {"BYTE list", 1, 1, 3, {1, 200, 255}, "1,200,255"},
        {"SBYTE", 1, 6, 2, {0xFF, 5}, "-1,5"},
        {"SHORT", 1, 3, 1, LE({65535}, 2), "65535"},
        {"SSHORT", 1, 8, 2, LE({0xFFFE, 3}, 2), "-2,3"},
        {"LONG", 1, 4, 1, LE({4000000000u}, 4), "4000000000"},
        {"SLONG", 1, 9, 1, LE({0xFFFFFFFFu}, 4), "-1"},
        {"IFD is signed", 1, 13, 1, LE({0x80000000u}, 4), "-2147483648"},
        {"RATIONAL n/d", 282, 5, 1, LE({72, 3}, 4), "72/3"},
        {"RATIONAL n/1 as unsigned", 282, 5, 1, LE({3000000000u, 1}, 4), "3000000000"},
        {"RATIONAL above 2^31 is printed signed", 282, 5, 1, LE({3000000000u, 7}, 4), "-1294967296/7"},
        {"RATIONAL n/0 is empty", 282, 5, 1, LE({5, 0}, 4), ""},
        {"RATIONAL list with an empty item", 282, 5, 2, LE({5, 0, 1, 2}, 4), ",1/2"},
        {"SRATIONAL negative", 37380, 10, 1, LE({0xFFFFFFFDu, 3}, 4), "-3/3"},
        {"FLOAT", 1, 11, 1, LE({0x3FC00000u}, 4), "1.5"},
        {"DOUBLE large", 1, 12, 1, LE({0x78B58C40u, 0x4415AF1Du}, 4), "1E20"},
        {"DOUBLE small negative", 1, 12, 1, LE({0xA0B5ED8Du, 0xBE90C6F7u}, 4), "-2.5E-7"},
        {"Windows title as UTF-16LE", 0x9C9B, 1, 6, {'H', 0, 0xE9, 0, 0, 0}, "H\xC3\xA9"},
        {"Windows comment of one byte", 0x9C9C, 1, 1, {'x'}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextOf(c.tag, c.type, c.count, c.bytes), c.expected);
    }
}

TEST(ExifTag, NumbersReadTheSameFromBigEndianBlocks) {
    // In a big-endian block, 01 02 reads as 258 and FF FE as 65534, so values are brought into
    // host order before printing.
    EXPECT_EQ(TextOf(1, 3, 2, {0x01, 0x02, 0xFF, 0xFE}, true), "258,65534");
    EXPECT_EQ(TextOf(282, 5, 1, {0, 0, 0, 72, 0, 0, 0, 5}, true), "72/5");
}

TEST(ExifTag, AValueOutsideTheBlockLeavesAnEmptyTagThatIsNotWellFormed) {
    bool wellFormed = true;
    // 12 bytes of text at offset 0xFFFF: nowhere in the block.
    TTiffWriter w;
    w.Add(w.NewIfd(), 271, 2, 12, TByteVector(12, 'a'));
    TByteVector block = w.Build();
    // IFD0 starts at 8. After its 2-byte count, the entry's tag, type and count take 8 bytes, so
    // bytes 18 and 19 are the low half of the little-endian value offset. That offset was 26 and
    // becomes 0xFFFF.
    block[8 + 2 + 8] = 0xFF;  // the value offset of the only entry
    block[8 + 2 + 9] = 0xFF;
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(block)}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    TExifTag* make = nullptr;
    ASSERT_TRUE(exif.Sections(skPrimary).Find(271, make));
    wellFormed = make->WellFormed();
    EXPECT_FALSE(wellFormed);
    // The unreadable value becomes an UNDEFINED tag with zero values, and dfBadEntry is the
    // section's only fault.
    EXPECT_EQ(make->TypeCode(), 7);
    EXPECT_EQ(make->ValueCount(), 0);
    EXPECT_EQ(make->ToString(), "");
    EXPECT_EQ(exif.Sections(skPrimary).Faults(), TDirectoryFaults{dfBadEntry});
}

TEST(ExifTag, WindowsTextTagsAreOnlyTextInThePrimarySection) {
    TTiffWriter w;
    const int ifd0 = w.NewIfd(), exifIfd = w.NewIfd();
    w.Pointer(ifd0, 34665, exifIfd);
    w.Add(exifIfd, 0x9C9B, 1, 4, {'H', 0, 0, 0});
    w.Add(exifIfd, 1, 1, 1, {0});
    w.Add(exifIfd, 2, 1, 1, {0});
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    TExifTag* tag = nullptr;
    ASSERT_TRUE(exif.Sections(skExif).Find(0x9C9B, tag));
    // In the Exif section the same bytes print as decimal BYTEs, not as the UTF-16 text "H".
    EXPECT_EQ(tag->ToString(), "72,0,0,0");
}
