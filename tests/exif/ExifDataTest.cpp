/*
 * Exercises TExifData loading on JPEG bytes built in memory with TTiffWriter, JpegWith and
 * ExifSegment. Each test loads the bytes into a TMemoryStream, calls LoadFromStream, and then
 * reads sections, tags, DateTimeOriginal, the thumbnail or the XMP bookkeeping. Several tests
 * reuse one TExifData across loads, so they also show that each load replaces whatever the
 * previous one held. Tags are looked up through Sections(kind).Find, which fills a TExifTag
 * pointer. Failures are told apart by exception type: EReadError for a picture cut inside a
 * segment, and EInvalidTiffData for a TIFF header that lacks its directory offset.
 */
#include <gtest/gtest.h>

#include "ExifTestBytes.h"
#include "base/Exceptions.h"
#include "exif/ExifData.h"
#include "exif/ExifExceptions.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// IFD0 with Make and a pointer to an Exif directory holding the given tags.
TByteVector PictureWithExifTags(const std::vector<std::pair<uint16_t, std::string>>& asciiTags,
                                const std::string& make = std::string("Canon\0", 6)) {
    // IFD0 is made first, so Build places it at offset 8, where the header points. The Exif
    // directory is reached only through the 34665 pointer. The default Make includes its closing
    // 00, giving a count of 6.
    TTiffWriter w;
    const int ifd0 = w.NewIfd(), exifIfd = w.NewIfd();
    w.Ascii(ifd0, 271, make);
    w.Pointer(ifd0, 34665, exifIfd);
    for (const auto& [tag, text] : asciiTags) w.Ascii(exifIfd, tag, text);
    // The 5-byte JFIF APP0 comes before the APP1. The truncation test depends on this, because it
    // finds the APP1 at 2 + 4 + 5.
    return JpegWith({{0xE0, {'J', 'F', 'I', 'F', 0}}, ExifSegment(w.Build())});
}

std::string Text(const TExifData& exif, TSectionKind kind, uint16_t tag) {
    TExifTag* found = nullptr;
    return const_cast<TExifData&>(exif).Sections(kind).Find(tag, found) ? found->ToString() : "<none>";
}

}  // namespace

// A JFIF-only JPEG loads with true but leaves the object empty. A non-JPEG stream, or a single
// 0xFF byte, returns false rather than throwing.
TEST(ExifData, PicturesWithoutExifLoadEmpty) {
    TExifData exif;
    EXPECT_TRUE(exif.Empty());
    TMemoryStream jfif;
    Load(jfif, JpegWith({{0xE0, {'J', 'F', 'I', 'F', 0}}}));
    EXPECT_TRUE(exif.LoadFromStream(jfif));
    EXPECT_TRUE(exif.Empty());
    EXPECT_FALSE(exif.ExifFound());

    TMemoryStream png;
    Load(png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A});
    EXPECT_FALSE(exif.LoadFromStream(png));
    // A rejected stream is left at the position it started from.
    EXPECT_EQ(png.Position(), 0);
    TMemoryStream oneByte;
    Load(oneByte, {0xFF});
    EXPECT_FALSE(exif.LoadFromStream(oneByte));
}

TEST(ExifData, DateTimeOriginalComesFromTheExifSectionWithSubSeconds) {
    const std::string date = "2014:05:06 12:34:56";
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, std::string>> tags;
        const char* expected;  // "" when missing
        int milliseconds;
    };
    // A blank just before the closing 00 makes the date missing, yet a trailing blank with no 00
    // is accepted, because that last byte is dropped. SubSec is read as a decimal fraction: 5
    // gives 500 ms, and 1234 keeps three digits, giving 123. "07" without a 00 loses its last byte
    // and becomes "0". Non-decimal SubSec gives 0. Tag 306 in the Exif section is not taken as the
    // shooting date.
    const Case cases[] = {
        {"with closing 00", {{36867, date + '\0'}}, "2014-05-06/", 0},
        {"without closing 00", {{36867, date}}, "2014-05-06/", 0},
        {"with several closing 00s", {{36867, date + std::string(3, '\0')}}, "2014-05-06/", 0},
        {"blank before the closing 00", {{36867, date + " " + '\0'}}, "", 0},
        {"closing blank, no 00", {{36867, date + " "}}, "2014-05-06/", 0},
        {"letter T as separator", {{36867, "2014:05:06T12:34:56" + std::string(1, '\0')}}, "2014-05-06/", 0},
        {"no clock", {{36867, std::string("0000:00:00 00:00:00") + '\0'}}, "", 0},
        {"SubSec 5", {{36867, date + '\0'}, {37521, std::string("5\0", 2)}}, "2014-05-06/", 500},
        {"SubSec 1234", {{36867, date + '\0'}, {37521, std::string("1234\0", 5)}}, "2014-05-06/", 123},
        {"SubSec 07 without 00", {{36867, date + '\0'}, {37521, "07"}}, "2014-05-06/", 0},  // last byte never read
        {"SubSec not a number", {{36867, date + '\0'}, {37521, std::string("ab\0", 3)}}, "2014-05-06/", 0},
        {"SubSec in hexadecimal", {{36867, date + '\0'}, {37521, std::string("$1\0", 3)}}, "2014-05-06/", 0},
        {"blank-padded year", {{36867, " 201:05:06 12:34:56" + std::string(1, '\0')}}, "", 0},
        {"date only as DateTime in the Exif section", {{306, date + '\0'}}, "", 0},
    };
    // One TExifData serves every case, so each load must fully replace the date left by the
    // previous case.
    TExifData exif;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        Load(s, PictureWithExifTags(c.tags));
        ASSERT_TRUE(exif.LoadFromStream(s));
        const TDateTimeTagValue d = exif.DateTimeOriginal();
        EXPECT_EQ(d.AsText("yyyy-mm-dd/"), c.expected);
        if (!d.IsMissing()) {
            // The expected value is encoded from the same date plus the case's milliseconds. A
            // tolerance is used because Value is a double.
            const double expected = TDateTimeTagValue::Encode(2014, 5, 6, 12, 34, 56, c.milliseconds).Value();
            EXPECT_NEAR(d.Value(), expected, 1e-9);
        }
    }
}

// Tag 36867 placed directly in IFD0 is loaded, so the object is not empty, but DateTimeOriginal
// still reports it missing.
TEST(ExifData, DateTimeOriginalInIFD0IsNotTheShootingDate) {
    TTiffWriter w;
    w.Ascii(w.NewIfd(), 36867, std::string("2014:05:06 12:34:56\0", 20));
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_FALSE(exif.Empty());
    EXPECT_TRUE(exif.DateTimeOriginal().IsMissing());
}

// Two EXIF APP1 segments sit on either side of an XMP APP1. Only the first block's Make survives,
// and the XMP segment's position and size are recorded.
TEST(ExifData, OnlyTheFirstExifBlockIsLoadedAndTheFirstXMPIsKept) {
    TTiffWriter first, second;
    first.Ascii(first.NewIfd(), 271, std::string("First\0", 6));
    second.Ascii(second.NewIfd(), 271, std::string("Second\0", 7));
    // The XMP identifier and its closing 00 take 29 bytes, followed by the packet text.
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<?xpacket begin=''?>";
    TSegment xmpSegment{0xE1, TByteVector(xmp.begin(), xmp.end())};
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(first.Build()), xmpSegment, ExifSegment(second.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(Text(exif, skPrimary, 271), "First");
    EXPECT_TRUE(exif.ExifFound());
    EXPECT_EQ(exif.TiffHeaderPosition(), 2 + 4 + 6);  // SOI, marker and length, "Exif" 00 00
    ASSERT_TRUE(exif.XMPFound());
    // The size counts the payload only: identifier plus packet, without marker or length bytes.
    EXPECT_EQ(exif.XMPSegmentSize(), int64_t(xmp.size()));
    ASSERT_NE(exif.XMPSegment(), nullptr);
    EXPECT_EQ(exif.XMPSegment()->Offset(), exif.XMPSegmentOffset());
    // After Clear(true) the held XMP segment is gone and its pointer reads null.
    exif.Clear(true);
    EXPECT_EQ(exif.XMPSegment(), nullptr);
}

TEST(ExifData, DuplicateTagsKeepTheOrderTheSortGivesThem) {
    // Two Make entries side by side: the partitioning swaps them, so the
    // second one in the file is the one found.
    TTiffWriter w;
    const int ifd0 = w.NewIfd();
    w.Ascii(ifd0, 271, std::string("A\0", 2));
    w.Ascii(ifd0, 271, std::string("B\0", 2));
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(exif.Sections(skPrimary).Count(), 2);
    EXPECT_EQ(Text(exif, skPrimary, 271), "B");
}

// Seven SHORT entries come in scrambled order, with 271 duplicated. The section must come out in
// non-decreasing id order. A miss at 272, which falls between 271 and 305, resets the out pointer
// to null. 65535 lies above every id, so its search fails at the end.
TEST(ExifData, SectionsComeOutSortedAndFindStopsAtTheFirstLargerId) {
    TTiffWriter w;
    const int ifd0 = w.NewIfd();
    for (uint16_t id : {305, 271, 40000, 1, 271, 306, 2}) w.Shorts(ifd0, id, {id});
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    const TExifSection& primary = exif.Sections(skPrimary);
    ASSERT_EQ(primary.Count(), 7);
    for (int i = 1; i < primary.Count(); ++i) EXPECT_LE(primary.Tag(i - 1).TagId(), primary.Tag(i).TagId());
    TExifTag* tag = nullptr;
    EXPECT_TRUE(primary.Find(40000, tag));
    EXPECT_FALSE(primary.Find(272, tag));
    EXPECT_EQ(tag, nullptr);
    EXPECT_FALSE(primary.Find(65535, tag));
}

// Five directories are built. IFD1 is linked from IFD0 as the thumbnail directory. GPS and Exif
// pointers sit in IFD0, and the Interop pointer sits in the Exif directory. The maker note stays a
// plain Exif tag, so its own section has no entries.
TEST(ExifData, SubDirectoriesAndTheThumbnailLoadIntoTheirSections) {
    TTiffWriter w;
    const int ifd0 = w.NewIfd(), ifd1 = w.NewIfd(), exifIfd = w.NewIfd(), gps = w.NewIfd(), interop = w.NewIfd();
    w.Link(ifd0, ifd1);
    w.Pointer(ifd0, 34665, exifIfd);
    w.Pointer(ifd0, 34853, gps);
    w.Pointer(exifIfd, 40965, interop);
    w.Ascii(exifIfd, 37500, "maker note, never decoded");
    w.Ascii(gps, 1, std::string("N\0", 2));
    w.Ascii(interop, 1, std::string("R98\0", 4));
    w.BlobPointer(ifd1, 513, TinyJpeg());
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(Text(exif, skGPS, 1), "N");
    EXPECT_EQ(Text(exif, skInterop, 1), "R98");
    EXPECT_EQ(exif.Sections(skThumbnail).Count(), 1);
    EXPECT_EQ(exif.Sections(skMakerNote).Count(), 0);
    ASSERT_NE(exif.Thumbnail(), nullptr);
    // Width 8 comes from TinyJpeg's SOF0 frame, which shows that the blob tag 513 points at was
    // decoded.
    EXPECT_EQ(exif.Thumbnail()->Width(), 8);
    // IFD0 at offset 8 plus its 2-byte entry count gives 10, counted from the TIFF header.
    EXPECT_EQ(exif.Sections(skPrimary).FirstEntryOffset(), 10);

    // Clear leaves nothing, and Empty looks at the thumbnail too.
    exif.Clear(true);
    EXPECT_TRUE(exif.Empty());
    EXPECT_EQ(exif.Thumbnail(), nullptr);
}

// No Link is made, so Build writes 0 as IFD0's next-directory offset, and IFD1 is never reached.
TEST(ExifData, WithoutAUsableLinkThereIsNoThumbnailSection) {
    TTiffWriter w;
    const int ifd0 = w.NewIfd(), ifd1 = w.NewIfd();
    w.Ascii(ifd0, 271, std::string("X\0", 2));
    w.BlobPointer(ifd1, 513, TinyJpeg());  // present in the block but not linked
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(exif.Sections(skThumbnail).Count(), 0);
    EXPECT_EQ(exif.Thumbnail(), nullptr);
    EXPECT_FALSE(exif.Empty());
}

TEST(ExifData, ABrokenThumbnailIsDroppedWithoutError) {
    TTiffWriter w;
    const int ifd0 = w.NewIfd(), ifd1 = w.NewIfd();
    w.Link(ifd0, ifd1);
    TByteVector broken = TinyJpeg();
    broken.resize(8);  // the frame header is cut off
    w.BlobPointer(ifd1, 513, broken);
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(w.Build())}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(exif.Thumbnail(), nullptr);
    // The IFD1 section still loads. Only the decoded thumbnail is dropped, and no exception
    // reaches the caller.
    EXPECT_EQ(exif.Sections(skThumbnail).Count(), 1);
}

// A JFIF-only picture loaded after an EXIF picture must leave no Make and no date behind.
TEST(ExifData, ALoadAfterALoadLeavesNothingOfTheFirstPicture) {
    TExifData exif;
    TMemoryStream first, second;
    Load(first, PictureWithExifTags({{36867, std::string("2014:05:06 12:34:56\0", 20)}}));
    Load(second, JpegWith({{0xE0, {'J', 'F', 'I', 'F', 0}}}));
    ASSERT_TRUE(exif.LoadFromStream(first));
    EXPECT_EQ(Text(exif, skPrimary, 271), "Canon");
    ASSERT_TRUE(exif.LoadFromStream(second));
    EXPECT_TRUE(exif.Empty());
    EXPECT_TRUE(exif.DateTimeOriginal().IsMissing());
    EXPECT_EQ(Text(exif, skPrimary, 271), "<none>");
}

TEST(ExifData, TruncatedPicturesAndShortBlocksRaiseAndKeepWhatWasLoaded) {
    TExifData exif;
    // The picture ends inside the segment after the EXIF block.
    TByteVector picture = PictureWithExifTags({});
    const size_t app1 = 2 + 4 + 5;  // after SOI and the JFIF segment
    ASSERT_EQ(picture[app1 + 1], 0xE1);
    // The big-endian length field counts itself but not the 2 marker bytes, so exifEnd is the APP1
    // start plus 2 plus that length.
    const size_t exifEnd = app1 + 2 + static_cast<size_t>(picture[app1 + 2] << 8 | picture[app1 + 3]);
    TByteVector truncated(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(exifEnd));
    // This APP2 header claims 0x40 bytes, 62 of them payload, but only 2 follow. The walk runs out
    // after the EXIF block has been parsed.
    truncated.insert(truncated.end(), {0xFF, 0xE2, 0x00, 0x40, 1, 2});
    TMemoryStream s;
    Load(s, truncated);
    EXPECT_THROW(exif.LoadFromStream(s), EReadError);
    // Data parsed before the read error is kept, so Make is still Canon.
    EXPECT_EQ(Text(exif, skPrimary, 271), "Canon");

    // "Exif" 00 00 and a TIFF header with no first-directory offset.
    TMemoryStream shortBlock;
    // The payload is ten bytes: the 6-byte Exif prefix and 4 header bytes, with no room for the
    // 4-byte directory offset.
    Load(shortBlock, JpegWith({{0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0}}}));
    EXPECT_THROW(exif.LoadFromStream(shortBlock), EInvalidTiffData);
    // Unlike the read error above, a failed TIFF parse leaves the object empty.
    EXPECT_TRUE(exif.Empty());
}

TEST(ExifData, SectionsOutsideTheSixKindsAreRefused) {
    TExifData exif;
    // Kinds 0 and 7 lie outside the six kinds and throw std::out_of_range. A valid kind reports
    // itself through Kind().
    EXPECT_THROW(exif.Sections(static_cast<TSectionKind>(0)), std::out_of_range);
    EXPECT_THROW(exif.Sections(static_cast<TSectionKind>(7)), std::out_of_range);
    EXPECT_EQ(exif.Sections(skMakerNote).Kind(), skMakerNote);
}
