/*
 * Checks how a segment's payload is classed as EXIF or XMP and which JPEG markers count as
 * carriers for each kind of metadata. Each table case builds a user segment from a marker and a
 * payload with the Segment helper. It then asks HoldsExif or HoldsXMP with the carrier test
 * switched on, so a payload is only accepted under a fitting marker. Passing false skips the
 * marker check, and an empty default block never holds EXIF.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ExifTestBytes.h"
#include "exif/JPEGSegment.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// The explicit length keeps the two trailing NUL bytes, which the single-argument string
// constructor would stop at.
const std::string kExif("Exif\0\0", 6);
// The length of 29 makes the terminating NUL part of the payload, so the packet has to start right
// after it.
const std::string kXMPNamespace("http://ns.adobe.com/xap/1.0/\0", 29);

// The payload goes into the segment's Data() stream; the returned segment owns it, and each case
// builds a fresh one.
std::unique_ptr<TUserJPEGSegment> Segment(uint8_t marker, const std::string& payload) {
    auto segment = std::make_unique<TUserJPEGSegment>(marker);
    segment->Data().WriteBuffer(payload.data(), payload.size());
    return segment;
}

}  // namespace

TEST(MetadataBlock, HoldsExifRecognisesTiffHeadersWithOrWithoutTheExifPrefix) {
    struct Case {
        const char* name;
        uint8_t marker;
        std::string payload;
        bool expected;
    };
    // The 42 may appear in either byte order under either mark, but the mark must be II or MM and
    // the number must be 42. APP0 (0xE0) is refused by the carrier test even with a valid payload.
    // A prefix followed by just the mark is refused, and so is a bare header of seven bytes.
    const Case cases[] = {
        {"prefix and II 2A 00", 0xE1, kExif + "II*" + std::string("\0\0\0\0\0", 5), true},
        {"bare MM 00 2A", 0xE1, std::string("MM\0*\0\0\0\x08", 8), true},
        {"II with big-endian 42: mark and order are not matched", 0xE1, std::string("II\0*\0\0\0\x08", 8), true},
        {"exactly ten bytes with prefix", 0xE1, kExif + "MM" + std::string("\0*", 2), true},
        {"prefix and II, nothing after", 0xE1, kExif + "II", false},
        {"seven bytes", 0xE1, std::string("II*\0\0\0\0", 7), false},
        {"mixed mark IM", 0xE1, std::string("IM*\0\0\0\0\x08", 8), false},
        {"43 is not 42", 0xE1, std::string("II+\0\0\0\0\x08", 8), false},
        {"APP0 is no EXIF carrier", 0xE0, kExif + "II*" + std::string("\0\0\0\0\0", 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Segment(c.marker, c.payload)->HoldsExif(true), c.expected);
    }
    // Without the carrier test only the payload counts.
    EXPECT_TRUE(Segment(0xE0, kExif + "II*" + std::string("\0\0\0\0\0", 5))->HoldsExif(false));
    EXPECT_FALSE(TMetadataBlock().HoldsExif(true));
}

TEST(MetadataBlock, HoldsXMPLooksForThePacketBehindTheNamespace) {
    struct Case {
        const char* name;
        uint8_t marker;
        std::string payload;
        bool expected;
    };
    // The packet opening has to carry a blank after "xpacket", whether it follows the namespace or
    // starts the payload. A bare packet passes at twenty bytes and fails at nineteen, and APP13
    // (0xED) is not an XMP carrier.
    const Case cases[] = {
        {"namespace and packet", 0xE1, kXMPNamespace + "<?xpacket begin=", true},
        {"bare packet of twenty bytes", 0xE1, "<?xpacket begin='xyz", true},
        {"nineteen bytes", 0xE1, "<?xpacket begin='x", false},
        {"packet cut inside its first ten bytes", 0xE1, kXMPNamespace + "<?xpack", false},
        {"no blank after xpacket", 0xE1, kXMPNamespace + "<?xpacket_begin", false},
        {"EXIF is not XMP", 0xE1, kExif + "II*" + std::string(20, '\0'), false},
        {"APP13 is no XMP carrier", 0xED, kXMPNamespace + "<?xpacket begin=", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Segment(c.marker, c.payload)->HoldsXMP(true), c.expected);
    }
}

// The carrier tests depend on the marker alone, with no payload: 0xE1 carries EXIF and XMP, 0xED
// carries IPTC, and 0xE2 does not carry EXIF.
TEST(MetadataBlock, SegmentsAreCarriersByMarker) {
    EXPECT_TRUE(TUserJPEGSegment(0xE1).IsExifCarrier());
    EXPECT_TRUE(TUserJPEGSegment(0xE1).IsXMPCarrier());
    EXPECT_FALSE(TUserJPEGSegment(0xE1).IsIPTCCarrier());
    EXPECT_TRUE(TUserJPEGSegment(0xED).IsIPTCCarrier());
    EXPECT_FALSE(TUserJPEGSegment(0xE2).IsExifCarrier());
}
