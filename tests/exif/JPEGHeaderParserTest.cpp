/*
 * Tests TJPEGHeaderParser and JPEGDataLength. The parser walks marker segments from the stream's
 * current position and yields those whose marker is in the wanted set. JPEGDataLength measures a
 * picture up to its end marker. Pictures are assembled with big-endian TBytes. Parser tests call
 * MoveNext until it returns false and inspect Current, and cut pictures must raise EReadError with
 * Current reset to null. The data-length tests compare against hand-counted sizes and check that
 * the stream position is restored.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ExifTestBytes.h"
#include "base/Exceptions.h"
#include "exif/ExifExceptions.h"
#include "exif/JPEGHeaderParser.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// The SOS header for one component: its length is 8, and the walk ends after it.
const TByteVector kSOS = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};

// Walks for APP1 and answers the payloads found (as text) until the walk ends.
std::vector<std::string> App1Payloads(const TByteVector& bytes) {
    TMemoryStream s;
    Load(s, bytes);
    TJPEGHeaderParser parser(s, MarkerSet({jpeg::kAPP1}));
    std::vector<std::string> found;
    while (parser.MoveNext()) {
        const TMemoryStream& data = parser.Current()->Data();
        // Size is reached through a const_cast because Data() returns a const stream.
        found.emplace_back(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(const_cast<TMemoryStream&>(data).Size()));
    }
    return found;
}

}  // namespace

TEST(JPEGHeaderParser, FindsAWantedSegmentBehindFillBytesAndKnowsWhereItStood) {
    TBytes b(true);
    b.Raw({0xFF, 0xD8}).Raw({0xFF, 0xE0, 0x00, 0x04, 'J', 'F'});
    b.Raw({0xFF, 0xFF, 0xFF, 0xE1, 0x00, 0x05, 'a', 'b', 'c'}).Raw(kSOS).Raw({0x11, 0xFF, 0xD9});
    TMemoryStream s;
    Load(s, b);
    TJPEGHeaderParser parser(s, MarkerSet({jpeg::kAPP1}));
    ASSERT_TRUE(parser.MoveNext());
    // SOI plus APP0 fills bytes 0 to 7, and 8 and 9 are fill bytes. The APP1's own 0xFF sits at 10
    // and E1 at 11, so the payload begins at 14. TotalSize is 2 marker bytes plus the length value
    // 5.
    auto segment = parser.Current();
    EXPECT_EQ(segment->MarkerNum(), 0xE1);
    // The segment's 0xFF is taken to stand just before the marker: fill bytes are not counted.
    EXPECT_EQ(segment->Offset(), 10);
    EXPECT_EQ(segment->DataOffset(), 14);
    EXPECT_EQ(segment->TotalSize(), 7);
    EXPECT_EQ(segment->Data().Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(segment->Data().Memory()), 3), "abc");
    // Once SOS is passed the walk stops, and Current returns to null.
    EXPECT_FALSE(parser.MoveNext());
    EXPECT_EQ(parser.Current(), nullptr);
}

TEST(JPEGHeaderParser, WalksEndQuietlyOnWholePicturesAndWithAReadErrorOnCutOnes) {
    struct Case {
        const char* name;
        TByteVector bytes;
        std::vector<std::string> payloads;  // found before the end
        bool readError;
    };
    // app1Past claims 0x10 bytes but holds one. afterHeader ends after a complete APP0 with no
    // SOS. lengthCut stops inside the length field.
    TByteVector app1Past = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'x'};
    TByteVector afterHeader = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
    TByteVector lengthCut = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
    TByteVector jfif = TBytes(true).Raw({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'}).Raw(kSOS).Raw({1, 2, 0xFF, 0xD9});
    TByteVector two = TBytes(true)
                          .Raw({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x03, 'A', 0xFF, 0xE1, 0x00, 0x03, 'B'})
                          .Raw(kSOS)
                          .Raw({1});
    // EOI right after SOI ends the walk, so the APP1 behind it is never reported.
    TByteVector eoiFirst = {0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xE1, 0x00, 0x03, 'A'};
    const Case cases[] = {
        {"JFIF without APP1 ends after the SOS header", jfif, {}, false},
        {"both APP1 segments in order", two, {"A", "B"}, false},
        {"nothing is read after EOI", eoiFirst, {}, false},
        {"APP1 running past the end", app1Past, {}, true},
        {"picture ending after its last header segment", afterHeader, {}, true},
        {"length field cut short", lengthCut, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        Load(s, c.bytes);
        TJPEGHeaderParser parser(s, MarkerSet({jpeg::kAPP1}));
        std::vector<std::string> found;
        try {
            while (parser.MoveNext()) {
                auto& data = parser.Current()->Data();
                found.emplace_back(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size()));
            }
            EXPECT_FALSE(c.readError);
        } catch (const EReadError& e) {
            EXPECT_TRUE(c.readError);
            // Both the message text and the null Current are checked after the error.
            EXPECT_STREQ(e.what(), "Stream read error");
            EXPECT_EQ(parser.Current(), nullptr);
        }
        // Payloads found before an error must still match, so a partial walk keeps its earlier
        // results.
        EXPECT_EQ(found, c.payloads);
    }
}

TEST(JPEGHeaderParser, LengthFieldsBelowTwoWrapRoundIn16Bits) {
    // An unwanted segment of length 1 sends the walk 65535 bytes on, one of
    // length 0 sends it 65534 on: the APP1 is found exactly there.
    for (uint8_t length : {0, 1}) {
        SCOPED_TRACE(int(length));
        TBytes b(true);
        // The length minus 2, taken in 16 bits, gives 65535 for length 1 and 65534 for length 0.
        // The fill sizes put FF E1 exactly where the walk lands.
        b.Raw({0xFF, 0xD8, 0xFF, 0xE0, 0x00, length}).Fill(length == 0 ? 65534 : 65535, 0x00);
        b.Raw({0xFF, 0xE1, 0x00, 0x04, 'o', 'k'}).Raw(kSOS).Raw({1});
        EXPECT_EQ(App1Payloads(b), std::vector<std::string>{"ok"});
    }
    // A wanted segment of length 0 needs 65534 payload bytes that are not there.
    TByteVector shortWanted = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 'a', 'b'};
    EXPECT_THROW(App1Payloads(shortWanted), EReadError);
}

TEST(JPEGHeaderParser, CreationNeedsTheStartOfImageMarker) {
    TMemoryStream one;
    Load(one, {0xFF});
    // A single byte is a read error. Two bytes that are not FF D8 raise EInvalidJPEGHeader
    // instead.
    EXPECT_THROW(TJPEGHeaderParser(one, MarkerSet({jpeg::kAPP1})), EReadError);
    TMemoryStream other;
    Load(other, {0xFF, 0xD9, 0xFF, 0xD8});
    EXPECT_THROW(TJPEGHeaderParser(other, MarkerSet({jpeg::kAPP1})), EInvalidJPEGHeader);
    // The start is wherever the stream stands, not byte 0.
    TMemoryStream later;
    Load(later, {0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9});
    later.SetPosition(2);
    TJPEGHeaderParser parser(later, MarkerSet({jpeg::kEOI}));
    EXPECT_EQ(parser.StartPosition(), 2);
    ASSERT_TRUE(parser.MoveNext());
    // With EOI wanted, EOI is found at offset 4, so segment offsets are absolute stream positions
    // rather than counted from StartPosition.
    EXPECT_EQ(parser.Current()->Offset(), 4);
}

TEST(JPEGDataLength, MeasuresUpToTheEndMarkerAndLeavesThePositionAlone) {
    struct Case {
        const char* name;
        TByteVector scan;  // after the SOS header
        size_t trailing;   // bytes after the picture
        int64_t expected;  // -1: the whole remaining length
    };
    // head is SOI plus the SOS header, 12 bytes. A result of head plus the scan size means FF D9
    // ended the picture and the trailing bytes were not counted.
    const size_t head = 2 + kSOS.size();
    const Case cases[] = {
        {"plain end marker", {0x10, 0x20, 0xFF, 0xD9}, 5, int64_t(head + 4)},
        {"stuffed FF 00 pairs before the end", {0x10, 0xFF, 0x00, 0xFF, 0x00, 0x20, 0xFF, 0xD9}, 3, int64_t(head + 8)},
        {"restart marker before the end", {0x10, 0xFF, 0xD0, 0x20, 0xFF, 0xD9}, 0, int64_t(head + 6)},
        // The byte after an FF is never taken as a new FF.
        {"end marker behind a fill byte", {0x10, 0x20, 0xFF, 0xFF, 0xD9}, 4, -1},
        {"FF D9 straight after the SOS header is read as a marker", {0xFF, 0xD9, 0x00}, 2, int64_t(head + 2)},
        // The search begins one byte after the first byte of scan data.
        {"FF D9 right behind the first scan byte", {0x10, 0xFF, 0xD9}, 4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes b(true);
        b.Fill(7, 0xAA);  // the picture starts inside the stream
        b.Raw({0xFF, 0xD8}).Raw(kSOS).Raw(c.scan).Fill(c.trailing, 0x55);
        TMemoryStream s;
        Load(s, b);
        s.SetPosition(7);
        // A negative expected value means no end marker was taken, so the length runs from the
        // picture start at 7 to the stream end, trailing bytes included.
        const int64_t expected = c.expected < 0 ? s.Size() - 7 : c.expected;
        EXPECT_EQ(JPEGDataLength(s), expected);
        EXPECT_EQ(s.Position(), 7);
    }
}

TEST(JPEGDataLength, WorksOnAFileStreamAndPassesWalkErrorsOn) {
    const std::filesystem::path folder = FreshTestFolder("orvella_exif_datalength");
    const auto path = folder / "datalength.jpg";
    {
        TBytes b(true);
        b.Raw({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 1, 2}).Raw(kSOS).Raw({0x10, 0x20, 0xFF, 0xD9, 0xEE});
        WriteAll(path, b.Get());
    }
    {
        TFileStream file(path.string(), TFileMode::fmOpenRead);
        // The length is 8 header bytes, 10 of SOS and 4 scan bytes up to FF D9, giving 22. The
        // trailing EE is excluded.
        EXPECT_EQ(JPEGDataLength(file), 22);
        EXPECT_EQ(file.Position(), 0);
    }
    std::filesystem::remove_all(folder);

    TMemoryStream truncated;
    // The SOF0 segment claims 0x11 bytes but only one follows, so the walk inside JPEGDataLength
    // raises EReadError rather than returning a length.
    Load(truncated, {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08});
    EXPECT_THROW(JPEGDataLength(truncated), EReadError);
}
