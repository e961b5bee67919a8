/*
 * Tests the TIFF reader layer by layer. CheckTiffHeader settles the byte order,
 * ReadDirectoryEntries reads one entry table and records its faults, and TTiffParser::Create fixes
 * the base position and the first link. The enumerator walks the directory chain, while
 * OpenSubDirectory follows pointer tags and reads each directory at most once. ReadValueBytes
 * returns values in host order, and LoadThumbnailInto extracts an embedded JPEG. The blocks are
 * built with the TBytes and TTiffWriter helpers and then loaded into memory streams.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "ExifTestBytes.h"
#include "HostOrderTag.h"
#include "base/Exceptions.h"
#include "exif/ExifExceptions.h"
#include "exif/TiffParser.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// Keeps the entries and the faults from a single ReadDirectoryEntries call together, so that each
// case can compare both.
struct TDirectory {
    TTiffTagInfoDynArray entries;
    TDirectoryFaults faults;
};

// The offset is relative to base, so base 0 puts the TIFF header at the start of the stream;
// little-endian is the default order.
TDirectory ReadAt(const TByteVector& bytes, int64_t offset, bool bigEndian = false, int64_t base = 0) {
    TMemoryStream s;
    Load(s, bytes);
    TDirectory d;
    ReadDirectoryEntries(s, bigEndian ? TTiffByteOrder::boBigEndian : TTiffByteOrder::boLittleEndian, base, offset,
                         d.entries, d.faults);
    return d;
}

// A directory at offset 8 holding the given entries, then a zero link.
TBytes Ifd(std::initializer_list<std::array<uint32_t, 4>> entries, uint16_t count = 0xFFFF) {
    TBytes b;
    // The default 0xFFFF means the written entry count; any other value lets a table claim more
    // entries than follow it.
    b.TiffHeader().U16(count == 0xFFFF ? static_cast<uint16_t>(entries.size()) : count);
    for (const auto& e : entries)
        b.Entry(static_cast<uint16_t>(e[0]), static_cast<uint16_t>(e[1]), e[2], e[3]);
    // The zero link after the entries ends the directory chain.
    return b.U32(0);
}

}  // namespace

TEST(TiffHeader, OrderComesFromHowThe42Reads) {
    struct Case {
        std::string bytes;
        bool ok;
        TTiffByteOrder order;
    };
    // The order comes from how the 42 reads, whatever the mark says: "II\0*" reads as big-endian.
    // MI is not a valid mark, and three bytes are too few for the header.
    const Case cases[] = {
        {std::string("II*\0", 4), true, TTiffByteOrder::boLittleEndian},
        {std::string("MM\0*", 4), true, TTiffByteOrder::boBigEndian},
        {std::string("II\0*", 4), true, TTiffByteOrder::boBigEndian},
        {std::string("MM*\0", 4), true, TTiffByteOrder::boLittleEndian},
        {std::string("MI*\0", 4), false, {}},
        {std::string("II*", 3), false, {}},
    };
    for (const auto& c : cases) {
        // On success in moving mode the stream is left just past the 4-byte header; otherwise it
        // goes back to 0, including on failure in moving mode.
        for (bool moving : {false, true}) {
            SCOPED_TRACE(c.bytes + (moving ? " moving" : ""));
            TMemoryStream s;
            s.WriteBuffer(c.bytes.data(), c.bytes.size());
            s.SetPosition(0);
            TTiffByteOrder order{};
            EXPECT_EQ(CheckTiffHeader(s, moving, order), c.ok);
            if (c.ok) {
                EXPECT_EQ(order, c.order);
            }
            EXPECT_EQ(s.Position(), c.ok && moving ? 4 : 0);
        }
    }
}

TEST(TiffParser, CreationNeedsHeaderAndFirstOffset) {
    TMemoryStream shortBlock;
    // Seven bytes give the header plus only three of the four bytes of the first-directory offset.
    Load(shortBlock, TBytes().Text("II").U16(42).U8(8).U8(0).U8(0));
    EXPECT_THROW(TTiffParser::Create(shortBlock), EInvalidTiffData);
    TMemoryStream noTiff;
    // "JFIF" is not a byte-order mark, so creation throws.
    Load(noTiff, TBytes().Text("JFIF").U32(8));
    EXPECT_THROW(TTiffParser::Create(noTiff), EInvalidTiffData);

    // The base is wherever the stream stood.
    TMemoryStream inside;
    // A big-endian header with first offset 0 sits behind six filler bytes; the stream stands at
    // 6, so 6 becomes the base.
    Load(inside, TBytes(true).Fill(6).TiffHeader(0));
    inside.SetPosition(6);
    auto parser = TTiffParser::Create(inside);
    EXPECT_EQ(parser->BasePosition(), 6);
    EXPECT_EQ(parser->ByteOrder(), TTiffByteOrder::boBigEndian);
    auto chain = parser->GetEnumerator();
    EXPECT_FALSE(chain.MoveNext()) << "first-directory offset 0: no directories";
}

TEST(TiffDirectory, EntryTablesAreCutAndMarkedByTheRules) {
    constexpr uint32_t kRational = 5, kAscii = 2;
    struct Case {
        const char* name;
        TByteVector bytes;
        int64_t offset;
        size_t entries;
        TDirectoryFaults faults;
    };
    // Ten bytes of header and count, seven 12-byte entries (84) and eleven filler bytes leave 95
    // bytes after the count. 95 holds seven entries (84) but not eight (96).
    TBytes tail7 = TBytes().TiffHeader().U16(500);  // room for exactly 7 entries after the count
    for (int i = 0; i < 7; ++i) tail7.Entry(static_cast<uint16_t>(100 + i), 3, 1, 0);
    tail7.Fill(11);
    // An entry of type 0 is invalid, yet it stays in the list and is only marked with dfBadEntry.
    TBytes badThenGood = Ifd({{1, 0, 1, 0}, {2, 3, 1, 0}});
    // The entries with types 14 and 0 are bad and follow each other. The expected four entries
    // keep the first bad one, and the table is cut at the second.
    TBytes twoBadAt3 = Ifd({{1, 3, 1, 0}, {2, 3, 1, 0}, {3, 3, 1, 0}, {4, 14, 1, 0}, {5, 0, 1, 0}, {6, 3, 1, 0}});
    // Nine entries are claimed but only two are written, and the first one is bad, so nothing is
    // kept and both faults are recorded.
    TBytes firstBadCut = TBytes().TiffHeader().U16(9).Entry(1, 0, 1, 0).Entry(2, 3, 1, 0);
    // 2^29 RATIONALs of 8 bytes each come to 2^32 bytes, which no 31-bit size holds. The entry is
    // marked bad but is still counted.
    TBytes bigCount = Ifd({{1, kRational, 536870912u, 8}, {2, 3, 1, 0}});
    // Sixteen bytes in all: the header and eight filler bytes. Offset 15 leaves one byte, too few
    // for the 2-byte count.
    const TByteVector sixteen = TBytes().TiffHeader().Fill(8);
    const Case cases[] = {
        {"one inline entry", Ifd({{271, kAscii, 4, 0x00444342}}), 8, 1, {}},
        {"directory one byte before the end", sixteen, 15, 0, {dfBadOffset}},
        {"directory before the header", sixteen, -2, 0, {dfBadOffset}},
        {"directory beyond the end", sixteen, 0x7FFFFFFF, 0, {dfBadOffset}},
        {"count read two bytes before the end, lowered to 0", TBytes().TiffHeader().U16(3), 8, 0, {dfEntriesCut}},
        {"count 0 two bytes before the end", TBytes().TiffHeader().U16(0), 8, 0, {}},
        {"count 500 with room for 7", tail7, 8, 7, {dfEntriesCut}},
        {"bad type then a good entry", badThenGood, 8, 2, {dfBadEntry}},
        {"two bad in a row at 3 and 4", twoBadAt3, 8, 4, {dfBadEntry, dfEntriesCut}},
        {"bad first entry in a cut table", firstBadCut, 8, 0, {dfEntriesCut, dfBadEntry}},
        {"RATIONAL count 2^29 overflows 31 bits", bigCount, 8, 2, {dfBadEntry}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDirectory d = ReadAt(c.bytes, c.offset);
        EXPECT_EQ(d.entries.size(), c.entries);
        EXPECT_EQ(d.faults, c.faults);
    }
}

TEST(TiffDirectory, InlineEntryReadsTheSameInBothOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TBytes b(bigEndian);
        // An ASCII value of four bytes fits in the entry's own 4-byte value field, so it is stored
        // inline.
        b.TiffHeader().U16(1).InlineEntry(271, 2, 4, std::string("ABC\0", 4)).U32(0);
        const TDirectory d = ReadAt(b, 8, bigEndian);
        ASSERT_EQ(d.entries.size(), 1u);
        const TTiffTagInfo& e = d.entries[0];
        EXPECT_EQ(e.TagId, 271);
        EXPECT_EQ(e.TypeCode, 2);
        EXPECT_EQ(e.ValueCount, 4);
        // 8 bytes of header plus the 2-byte count put the first entry at 10.
        EXPECT_EQ(e.EntryOffset, 10);
        // An inline value lies inside the entry: 10 plus the 2-byte tag, the 2-byte type and the
        // 4-byte count gives 18.
        EXPECT_EQ(e.ValueOffset, 18);
        EXPECT_TRUE(d.faults.Empty());
    }
}

TEST(TiffDirectory, ValuePositionsOutsideTheBlockAreRejected) {
    // One RATIONAL (8 bytes) whose value lies at offset V in a block of 34 + pad bytes.
    struct Case {
        const char* name;
        uint32_t valueOffset;
        size_t blockSize;
        bool accepted;
    };
    // An 8-byte value at 32 ends exactly at 40 and is accepted, while one at 33 would end at 41.
    // 0xFFFFFFF8 plus 8 wraps to 0 in 32 bits, and offset 4 lies inside the header.
    const Case cases[] = {
        {"inside the 8-byte header", 4, 40, false},
        {"value ends exactly at the end", 32, 40, true},
        {"value ends one byte past the end", 33, 40, false},
        {"offset that would wrap round", 0xFFFFFFF8u, 40, false},
        {"smallest acceptable offset", 8, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes b = Ifd({{282, 5, 1, c.valueOffset}});
        // Ifd writes 26 bytes (8 + 2 + 12 + 4), so a block of 40 gets 14 bytes of padding.
        b.Fill(c.blockSize - b.Size());
        const TDirectory d = ReadAt(b, 8);
        ASSERT_EQ(d.entries.size(), 1u);
        EXPECT_EQ(d.entries[0].IsWellFormed(), c.accepted);
        // A refused entry stays in the list, with its ValueCount set to -1.
        EXPECT_EQ(d.entries[0].ValueCount, c.accepted ? 1 : -1);
        if (c.accepted) {
            EXPECT_EQ(d.entries[0].ValueOffset, int32_t(c.valueOffset));
        }
        EXPECT_EQ(d.faults, c.accepted ? TDirectoryFaults{} : TDirectoryFaults{dfBadEntry});
    }
}

TEST(TiffDirectory, ValueOffsetsCountFromTheBase) {
    // The same block behind 6 bytes of something else: every offset is relative to the header.
    TBytes b;
    // The header starts at stream position 6. The value at relative offset 26 (8 + 2 + 12 + 4)
    // holds the RATIONAL 72/1, which sits right after the zero link.
    b.Fill(6).TiffHeader().U16(1).Entry(282, 5, 1, 26).U32(0).U32(72).U32(1);
    const TDirectory d = ReadAt(b, 8, false, 6);
    ASSERT_EQ(d.entries.size(), 1u);
    // Offsets are reported relative to the base, not as stream positions: the value really lies at
    // 32.
    EXPECT_EQ(d.entries[0].ValueOffset, 26);
    EXPECT_EQ(d.entries[0].EntryOffset, 10);
}

TEST(TiffParser, TheChainFollowsLinksUpToTheLastUsefulPosition) {
    // IFD0 at 8 (no entries), link L; stream size 40: largest usable link 36.
    struct Case {
        const char* name;
        int32_t link;
        bool hasNext;
        TDirectoryFaults nextFaults;
    };
    const Case cases[] = {
        {"link = size - base - 4", 36, true, {}},
        {"link one more", 37, false, {}},
        {"link 0 ends the chain", 0, false, {}},
        {"negative link passes and lands before the header", -20, true, {dfBadOffset}},
        {"link to a directory of its own", 14, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes b;
        // Layout: header, an empty IFD0 at 8 with its link at 10, then a second empty directory at
        // 14 with a zero link, filled up to 40 bytes.
        b.TiffHeader().U16(0).U32(static_cast<uint32_t>(c.link)).U16(0).U32(0);
        b.Fill(40 - b.Size());
        TMemoryStream s;
        Load(s, b);
        auto parser = TTiffParser::Create(s);
        // The largest link is 40 - 0 - 4 = 36: a directory there still has room for its 2-byte
        // count plus 2 more bytes.
        EXPECT_EQ(parser->MaxLink(), 36);
        auto chain = parser->GetEnumerator();
        ASSERT_TRUE(chain.MoveNext());
        EXPECT_EQ(chain.Current()->Index(), 0);
        EXPECT_EQ(chain.Current()->HasNext(), c.hasNext);
        // In each case IsLast is the negation of HasNext.
        EXPECT_EQ(chain.Current()->IsLast(), !c.hasNext);
        if (c.hasNext) {
            ASSERT_TRUE(chain.MoveNext());
            EXPECT_EQ(chain.Current()->Index(), 1);
            // The negative link passes the link check, so the next directory is opened and then
            // marked dfBadOffset because it lies before the header.
            EXPECT_EQ(chain.Current()->Faults(), c.nextFaults);
        }
    }
}

TEST(TiffParser, EveryDirectoryIsReadOnceWhateverLeadsBackToIt) {
    // IFD0 at 8 links to itself and its Exif pointer leads back to it; the GPS
    // and Interop pointers share one sub-directory at 50.
    TBytes b;
    // Header 8, count 2, three 12-byte entries and the link end at 50, so the shared sub-directory
    // begins right after IFD0.
    b.TiffHeader().U16(3).Entry(34665, 4, 1, 8).Entry(34853, 4, 1, 50).Entry(40965, 4, 1, 50).U32(8);
    b.U16(1).Entry(1, 3, 1, 0).U32(0);
    TMemoryStream s;
    Load(s, b);
    auto parser = TTiffParser::Create(s);
    auto chain = parser->GetEnumerator();
    ASSERT_TRUE(chain.MoveNext());
    const auto ifd0 = chain.Current();
    EXPECT_TRUE(ifd0->HasNext()) << "the link itself is usable";
    // The link back to 8 is reported as usable, but the enumerator does not read an already
    // visited directory again.
    EXPECT_FALSE(chain.MoveNext()) << "but IFD0 is not walked again";

    // The Exif pointer leads to IFD0, which was already read. GPS opens the directory at 50 first,
    // so the Interop pointer to the same place is refused.
    const bool followed[] = {false, true, false};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ifd0->Entries()[i].TagId);
        std::shared_ptr<TFoundTiffDirectory> directory;
        // THostOrderTag::From reads the entry's value in host order, which is the form
        // OpenSubDirectory takes.
        EXPECT_EQ(parser->OpenSubDirectory(THostOrderTag::From(*parser, ifd0->Entries()[i]), directory), followed[i]);
        EXPECT_EQ(directory != nullptr, followed[i]);
    }
}

TEST(TiffParser, ReadValueBytesGivesHostOrderFromBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TTiffWriter w(bigEndian);
        const int ifd = w.NewIfd();
        w.Shorts(ifd, 1, {0x1234, 0xABCD, 7});
        w.Longs(ifd, 2, {0x01020304});
        // 0xFFFFFFFF in the third half reads back as -1 once treated as signed.
        w.Longs(ifd, 3, {72, 1, 0xFFFFFFFF, 3}, 10);  // SRATIONAL: two 32-bit halves each
        double pi = 3.14159;
        uint64_t bits;
        // The double's bit pattern is split into two 32-bit words and written in the block's
        // order, high word first for MM.
        std::memcpy(&bits, &pi, 8);
        TBytes dbl(bigEndian);
        if (bigEndian) dbl.U32(uint32_t(bits >> 32)).U32(uint32_t(bits));
        else dbl.U32(uint32_t(bits)).U32(uint32_t(bits >> 32));
        // Tag 4 with type 12 (DOUBLE) and count 1 points to the eight bytes built above.
        w.Add(ifd, 4, 12, 1, dbl);
        TMemoryStream s;
        Load(s, w.Build());
        auto parser = TTiffParser::Create(s);
        auto chain = parser->GetEnumerator();
        ASSERT_TRUE(chain.MoveNext());
        const auto& entries = chain.Current()->Entries();
        ASSERT_EQ(entries.size(), 4u);
        std::vector<uint8_t> buffer;

        parser->ReadValueBytes(entries[0], buffer);
        // The buffer is sized to count times element size: three SHORTs give 6 bytes.
        ASSERT_EQ(buffer.size(), 6u);
        uint16_t shorts[3];
        std::memcpy(shorts, buffer.data(), 6);
        EXPECT_EQ(shorts[0], 0x1234);
        EXPECT_EQ(shorts[1], 0xABCD);
        EXPECT_EQ(shorts[2], 7);

        parser->ReadValueBytes(entries[1], buffer);
        uint32_t oneLong;
        std::memcpy(&oneLong, buffer.data(), 4);
        EXPECT_EQ(oneLong, 0x01020304u);

        parser->ReadValueBytes(entries[2], buffer);
        ASSERT_EQ(buffer.size(), 16u);
        int32_t halves[4];
        std::memcpy(halves, buffer.data(), 16);
        EXPECT_EQ(halves[0], 72);
        EXPECT_EQ(halves[1], 1);
        EXPECT_EQ(halves[2], -1);
        EXPECT_EQ(halves[3], 3);

        parser->ReadValueBytes(entries[3], buffer);
        double read;
        std::memcpy(&read, buffer.data(), 8);
        // Exact equality holds because the same 64 bits are read back.
        EXPECT_EQ(read, pi);
    }
}

TEST(TiffParser, SubDirectoriesAreFollowedOnlyThroughPointerTags) {
    struct Case {
        const char* name;
        uint16_t tag;
        uint16_t type;
        bool followed;
    };
    // In these cases only tag 34665 is followed, as LONG or IFD type; a SHORT pointer and other
    // LONG tags are left alone.
    const Case cases[] = {
        {"LONG pointer", 34665, 4, true},
        {"IFD-typed pointer", 34665, 13, true},
        {"SHORT is not followed", 34665, 3, false},
        {"LONG thumbnail offset is not a directory", 513, 4, false},
        {"LONG image width is not a directory", 256, 4, false},
        {"LONG pixel dimension is not a directory", 40963, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffWriter w;
        const int ifd0 = w.NewIfd(), sub = w.NewIfd();
        w.Pointer(ifd0, c.tag, sub, c.type);
        w.Shorts(sub, 1, {1});
        TMemoryStream s;
        Load(s, w.Build());
        auto parser = TTiffParser::Create(s);
        auto chain = parser->GetEnumerator();
        ASSERT_TRUE(chain.MoveNext());
        const TTiffTagInfo& entry = chain.Current()->Entries()[0];

        const THostOrderTag tag = THostOrderTag::From(*parser, entry);
        std::shared_ptr<TFoundTiffDirectory> directory;
        EXPECT_EQ(parser->OpenSubDirectory(tag, directory), c.followed);
        if (c.followed) {
            ASSERT_NE(directory, nullptr);
            // A sub-directory's Index is the tag that led to it, not its place in the chain.
            EXPECT_EQ(directory->Index(), c.tag);
            EXPECT_EQ(directory->EntryCount(), 1);
            EXPECT_FALSE(directory->HasNext());
        }
    }
}

TEST(TiffParser, DamagedSubDirectoriesNeedMoreThanTwoEntries) {
    for (uint16_t goodEntries : {2, 3}) {
        SCOPED_TRACE(goodEntries);
        // IFD0 with one pointer to offset 26; there a directory announcing 200
        // entries of which goodEntries fit.
        TBytes b;
        // Header 8, count 2, one entry 12 and the link 4 put the count of 200 at offset 26.
        b.TiffHeader().U16(1).Entry(34665, 4, 1, 26).U32(0).U16(200);
        for (uint16_t i = 0; i < goodEntries; ++i) b.Entry(static_cast<uint16_t>(1 + i), 3, 1, 0);
        TMemoryStream s;
        Load(s, b);
        auto parser = TTiffParser::Create(s);
        auto chain = parser->GetEnumerator();
        ASSERT_TRUE(chain.MoveNext());
        THostOrderTag tag;  // a LONG pointer to offset 26
        tag.Info.TagId = 34665;
        tag.Info.TypeCode = 4;
        tag.Info.ValueCount = 1;
        tag.Bytes = {26, 0, 0, 0};
        std::shared_ptr<TFoundTiffDirectory> directory;
        // With 200 entries announced, opening the cut sub-directory succeeds only when three
        // entries fit, not two.
        EXPECT_EQ(parser->OpenSubDirectory(tag, directory), goodEntries == 3);
    }
}

TEST(TiffParser, ThumbnailsAreMeasuredAndBrokenOnesRefused) {
    const TByteVector tiny = TinyJpeg();
    TByteVector broken = tiny;
    broken[5] = 0x03;  // the frame header's length no longer fits its component count
    struct Case {
        const char* name;
        uint16_t pointerTag;
        TByteVector blob;
        size_t trailing;  // bytes after the thumbnail
        bool loaded;
    };
    // The loaded size matches TinyJpeg's size even when bytes follow it. The refusals cover a 514
    // tag as the first tag from 513 on, a frame header that no longer fits its component count,
    // and a blob that does not start with FF D8.
    const Case cases[] = {
        {"thumbnail to the end of the block", 513, tiny, 0, true},
        {"thumbnail followed by other bytes", 513, tiny, 9, true},
        {"first tag from 513 on is 514", 514, tiny, 0, false},
        {"broken header", 513, broken, 0, false},
        {"no FF D8 at the offset", 513, TByteVector{0x00, 0xD8, 0xFF}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTiffWriter w;
        const int ifd = w.NewIfd();
        TByteVector blob = c.blob;
        // Filler bytes behind the blob check that the measuring stops at the JPEG's end marker.
        blob.insert(blob.end(), c.trailing, 0x77);
        w.BlobPointer(ifd, c.pointerTag, blob);
        w.Longs(ifd, 515, {1});
        TMemoryStream s;
        Load(s, w.Build());
        auto parser = TTiffParser::Create(s);
        auto chain = parser->GetEnumerator();
        ASSERT_TRUE(chain.MoveNext());
        TJpegImage image;
        EXPECT_EQ(chain.Current()->LoadThumbnailInto(image), c.loaded);
        // A refused thumbnail leaves the image empty.
        EXPECT_EQ(image.Empty(), !c.loaded);
        if (c.loaded) {
            EXPECT_EQ(image.Bytes().size(), tiny.size()) << "measured up to FF D9, trailing bytes left out";
            EXPECT_EQ(image.Width(), 8);
            EXPECT_EQ(image.Height(), 8);
        }
    }
}

TEST(TiffParser, AThumbnailOffsetOutsideTheBlockIsRefused) {
    TBytes b;
    // Offset 0xFFFFFFF0 lies far beyond this 26-byte block.
    b.TiffHeader().U16(1).Entry(513, 4, 1, 0xFFFFFFF0u).U32(0);
    TMemoryStream s;
    Load(s, b);
    auto parser = TTiffParser::Create(s);
    auto chain = parser->GetEnumerator();
    ASSERT_TRUE(chain.MoveNext());
    TJpegImage image;
    EXPECT_FALSE(chain.Current()->LoadThumbnailInto(image));
}
