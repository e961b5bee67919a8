/*
 * Tests the JPEG carver, which finds pictures in a raw volume by FF D8 followed by an identifying
 * first segment such as Exif, JFIF or XMP, and copies each one whole. Most tests build a volume
 * from MakeJpeg pictures and quiet filler. They then compare CarveInMemory, the chunked bulk scan
 * run with a given chunk size and size limit, against the expected pictures and against
 * ReferenceCarve, which applies the same rules byte by byte. The random and border tests have no
 * expected list: the reference result is the truth. The last test drives TJpegCarver directly to
 * watch the picture stream's buffer.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "recovery/JpegCarver.h"
#include "support/CarveInMemory.h"
#include "support/JpegBuilder.h"
#include "support/MemoryDevice.h"
#include "support/ReferenceCarver.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// Chunk size for the bulk scan, small enough that volumes of a few hundred kilobytes cross one or
// more borders.
constexpr int32_t kSmallChunk = 270000;

// Keeps only the carved bytes, so reference results compare directly with CarveInMemory's.
std::vector<TBytes> BytesOf(const std::vector<TCarvedPicture>& pictures) {
    std::vector<TBytes> out;
    for (const auto& p : pictures) out.push_back(p.Bytes);
    return out;
}

struct TCarverCase {
    const char* name;
    // build fills expected with the pictures a carve must return, in order, and returns the
    // volume; cases that expect nothing leave it empty.
    std::function<TBytes(std::mt19937_64&, std::vector<TBytes>& expected)> build;
    // A case lowers this to make a picture be dropped by size.
    int64_t maxPictureSize = TJpegCarver::kMaxPictureSize;
};

TBytes Noise(std::mt19937_64& rng, size_t n = 3000) { return QuietBytes(n, rng); }

// Uniformly random bytes, used where the data may hold anything, FF pairs included.
TBytes RandomBytes(size_t n, std::mt19937_64& rng) {
    TBytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(JpegCarver, FindsPicturesByTheirFirstSegmentAndCopiesThemWhole) {
    const TCarverCase cases[] = {
        {"exif", [](auto& rng, auto& expected) {
             expected = {MakeJpeg(TStartSegment::Exif, 5000, rng)};
             return Concat({Noise(rng), expected[0], Noise(rng)});
         }},
        {"jfif and xmp", [](auto& rng, auto& expected) {
             expected = {MakeJpeg(TStartSegment::Jfif, 4000, rng), MakeJpeg(TStartSegment::Xmp, 4000, rng)};
             return Concat({Noise(rng), expected[0], Noise(rng), expected[1], Noise(rng)});
         }},
        {"another first segment is no start", [](auto& rng, auto&) {
             return Concat({Noise(rng), MakeJpeg(TStartSegment::QuantTable, 4000, rng), Noise(rng)});
         }},
        {"identifier without FF D8 is no start", [](auto& rng, auto&) {
             TBytes picture = MakeJpeg(TStartSegment::Exif, 4000, rng);
             // Zeroing FF D8 leaves the Exif identifier in place without the start marker before
             // it.
             picture[0] = picture[1] = 0;
             return Concat({Noise(rng), picture, Noise(rng)});
         }},
        {"thumbnail stays inside its picture", [](auto& rng, auto& expected) {
             expected = {MakeJpeg(TStartSegment::ExifWithThumbnail, 6000, rng)};
             return Concat({Noise(rng), expected[0], Noise(rng)});
         }},
        {"straddles a chunk border", [](auto& rng, auto& expected) {
             expected = {MakeJpeg(TStartSegment::Exif, 20000, rng)};
             // 263000 filler bytes start the picture 7000 bytes before the border at 270000.
             return Concat({Noise(rng, kSmallChunk - 7000), expected[0], Noise(rng)});
         }},
        {"cut off by the end of the volume", [](auto& rng, auto&) {
             TBytes picture = MakeJpeg(TStartSegment::Exif, 8000, rng);
             // Losing the last 3 bytes drops the FF D9, so the volume ends before the picture
             // does.
             picture.resize(picture.size() - 3);
             return Concat({Noise(rng), picture});
         }},
        {"adjacent pictures; search resumes after FF D9", [](auto& rng, auto& expected) {
             expected = {MakeJpeg(TStartSegment::Exif, 3000, rng), MakeJpeg(TStartSegment::Jfif, 3000, rng)};
             return Concat({Noise(rng), expected[0], expected[1], Noise(rng)});
         }},
        {"over the size limit is dropped, the next one kept", [](auto& rng, auto& expected) {
             // With the 6000-byte limit below, this picture is too large and the 2000-byte one
             // after it is within it.
             TBytes big = MakeJpeg(TStartSegment::Exif, 9000, rng);
             expected = {MakeJpeg(TStartSegment::Exif, 2000, rng)};
             return Concat({Noise(rng), big, Noise(rng), expected[0], Noise(rng)});
         },
         6000},
        {"an intact picture behind a cut-off one is not lost", [](auto& rng, auto& expected) {
             TBytes cut = MakeJpeg(TStartSegment::Exif, 6000, rng);
             cut.resize(cut.size() / 2);
             expected = {MakeJpeg(TStartSegment::ExifWithThumbnail, 6000, rng)};
             return Concat({Noise(rng), cut, expected[0], Noise(rng)});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh seed per case makes each volume the same on every run.
        std::mt19937_64 rng(42);
        std::vector<TBytes> expected;
        const TBytes volume = c.build(rng, expected);
        EXPECT_EQ(CarveInMemory(volume, kSmallChunk, c.maxPictureSize), expected);
        EXPECT_EQ(BytesOf(ReferenceCarve(volume, c.maxPictureSize)), expected);
    }
}

TEST(JpegCarver, StandaloneMarkersWhereASegmentIsExpectedAreCopiedAndTheWalkGoesOn) {
    std::mt19937_64 rng(7);
    const TBytes picture = MakeJpeg(TStartSegment::Exif, 3000, rng);
    // After the start segment: a restart marker, an early end marker and 01.
    const size_t afterApp1 = 2 + 4 + (picture[4] * 256 + picture[5]) - 2;
    TBytes odd(picture.begin(), picture.begin() + static_cast<long>(afterApp1));
    odd.insert(odd.end(), {0xFF, 0xD3, 0xFF, 0xD9, 0xFF, 0x01});
    odd.insert(odd.end(), picture.begin() + static_cast<long>(afterApp1), picture.end());
    const TBytes volume = Concat({Noise(rng), odd, Noise(rng)});
    // The whole odd picture comes back, so the FF D9 right after the start segment does not end
    // the copy.
    EXPECT_EQ(CarveInMemory(volume, kSmallChunk), std::vector<TBytes>{odd});
}

// The bulk carver against the byte-by-byte rules, on volumes full of the
// awkward places: chunk borders inside pictures, segments and marker pairs,
// the size limit, cut-off and nested starts, and the end of the data.
TEST(JpegCarver, BulkScanAgreesWithTheByteByByteRulesOnRandomVolumes) {
    // Totals the pictures the reference finds over all seeds, to show the volumes were not empty
    // of them.
    size_t picturesSeen = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 rng(seed);
        // The chunk size varies by up to 4095 bytes, so borders fall at different offsets within
        // the pieces.
        const int32_t chunk = kSmallChunk + static_cast<int32_t>(rng() % 4096);
        // Every third seed a 12000-byte limit makes drops by size common.
        const int64_t maxSize = seed % 3 == 0 ? 12000 : TJpegCarver::kMaxPictureSize;
        TBytes volume;
        // Two to four chunks of pieces.
        const size_t target = static_cast<size_t>(chunk) * (2 + rng() % 3);
        while (volume.size() < target) {
            // Often line the next piece up with a chunk border, a few bytes either side.
            if (rng() % 3 == 0) {
                // The next multiple of chunk above the current size. The padding makes the next
                // piece start offset bytes before it: at size 100 with chunk 270000 and offset 30,
                // 269870 bytes of padding start the piece at 269970.
                const size_t border = (volume.size() / chunk + 1) * static_cast<size_t>(chunk);
                const size_t offset = rng() % 80;
                // Skipped when the border is already within offset bytes, where the pad would be
                // negative.
                if (border > volume.size() + offset) {
                    const TBytes pad = QuietBytes(border - volume.size() - offset, rng);
                    volume.insert(volume.end(), pad.begin(), pad.end());
                }
            }
            // One of five start segment kinds, cast from 0 to 4.
            const auto kind = static_cast<TStartSegment>(rng() % 5);
            TBytes piece;
            switch (rng() % 8) {
                case 0: piece = TBytes(rng() % 5000, 0); break;
                case 1: piece = QuietBytes(rng() % 5000, rng); break;
                // A picture cut to a random length below its size, possibly to nothing.
                case 2: piece = MakeJpeg(kind, rng() % 25000, rng); piece.resize(rng() % piece.size()); break;
                case 3: piece = TBytes{0xFF, 0xD8}; break;  // a stray start marker
                case 4: {  // a surviving header followed by other data
                    piece = MakeJpeg(kind, 1000, rng);
                    piece.resize(20 + rng() % 100);
                    const TBytes junk = RandomBytes(rng() % 20000, rng);
                    piece.insert(piece.end(), junk.begin(), junk.end());
                    break;
                }
                case 5: {  // no frame header
                    piece = MakeJpeg(kind, rng() % 5000, rng);
                    for (size_t i = 2; i + 1 < piece.size(); ++i)
                        if (piece[i] == 0xFF && piece[i + 1] == 0xC0) piece[i + 1] = 0xC8;
                    break;
                }
                default: piece = MakeJpeg(kind, rng() % 25000, rng); break;
            }
            volume.insert(volume.end(), piece.begin(), piece.end());
        }
        // The loop grows each volume to at least two chunks, so this always shortens it to exactly
        // 2 * chunk.
        if (seed % 5 == 0) volume.resize(static_cast<size_t>(chunk) * 2);  // ends exactly on a border
        if (seed % 7 == 0) {  // ends inside a picture's last bytes
            const TBytes tail = MakeJpeg(TStartSegment::Exif, 500, rng);
            // Appends a picture with 0 to 39 of its last bytes missing.
            volume.insert(volume.end(), tail.begin(), tail.end() - static_cast<long>(rng() % 40));
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The reference carve on the same limit is the expected result; the bulk scan must match
        // it picture for picture.
        const auto expected = BytesOf(ReferenceCarve(volume, maxSize));
        ASSERT_EQ(CarveInMemory(volume, chunk, maxSize), expected);
        picturesSeen += expected.size();
    }
    EXPECT_GT(picturesSeen, 80u);  // the volumes really held pictures
}

TEST(JpegCarver, NearMissIdentifiersStartNoPicture) {
    std::mt19937_64 rng(3);
    const TBytes picture = MakeJpeg(TStartSegment::Exif, 2000, rng);
    for (const TBytes& id : {TBytes{'E', 'x', 'i', 'f', 0, 1}, TBytes{'J', 'F', 'I', 'F', 1},
                             TBytes{'E', 'x', 'i', 'F', 0, 0}}) {
        TBytes fake = picture;
        // Offset 6 is where the identifier follows FF D8, the APP marker and its length; each
        // replacement differs from a real identifier in one byte.
        std::copy(id.begin(), id.end(), fake.begin() + 6);
        EXPECT_TRUE(CarveInMemory(Concat({Noise(rng), fake, Noise(rng)}), kSmallChunk).empty());
    }
}

// Every awkward place of a picture put on every position around a chunk
// border: its start, its scan header, a start inside its data, its end marker,
// and the end of the volume itself.
TEST(JpegCarver, BulkScanAgreesWithTheByteByByteRulesAroundEveryBorderPosition) {
    std::mt19937_64 rng(11);
    const TBytes intact = MakeJpeg(TStartSegment::Exif, 3000, rng);
    TBytes cutOff = MakeJpeg(TStartSegment::Jfif, 3000, rng);
    cutOff.resize(2500);
    // A cut-off JFIF picture of 2500 bytes runs straight into an intact one, whose start then lies
    // inside the first one's data.
    const TBytes nested = Concat({cutOff, intact});
    // kSmallChunk filler bytes, enough to place any feature up to the border.
    const TBytes lead = QuietBytes(kSmallChunk, rng);

    struct TFeature {
        const char* name;
        const TBytes& picture;
        size_t offset;  // of the feature inside the picture
    };
    const TFeature features[] = {
        {"start", intact, 0},
        {"end marker", intact, intact.size() - 2},
        {"start inside data", nested, cutOff.size()},
        {"scan header", intact, 30},
    };
    for (const TFeature& f : features) {
        for (size_t k = 0; k < 90; ++k) {
            // Puts the feature k bytes before the border at kSmallChunk, k = 0 putting it exactly
            // on the border.
            const size_t before = kSmallChunk - k - f.offset;
            TBytes volume(lead.begin(), lead.begin() + static_cast<long>(before));
            volume.insert(volume.end(), f.picture.begin(), f.picture.end());
            // 5000 filler bytes after the picture, so the volume does not end inside it.
            const TBytes tail(lead.begin(), lead.begin() + 5000);
            volume.insert(volume.end(), tail.begin(), tail.end());
            SCOPED_TRACE(std::string(f.name) + " at border - " + std::to_string(k));
            ASSERT_EQ(CarveInMemory(volume, kSmallChunk), BytesOf(ReferenceCarve(volume, TJpegCarver::kMaxPictureSize)));
        }
    }
    for (size_t cut = 0; cut < 60; ++cut) {  // the data ends in the picture's last bytes
        TBytes volume = Concat({QuietBytes(1000, rng), intact});
        // cut = 0 leaves 30 zero bytes after the picture, cut = 30 ends the volume on its last
        // byte, and cut = 59 removes its last 29 bytes.
        volume.resize(volume.size() - cut + 30);
        SCOPED_TRACE("volume ends " + std::to_string(cut) + " bytes early");
        ASSERT_EQ(CarveInMemory(volume, kSmallChunk), BytesOf(ReferenceCarve(volume, TJpegCarver::kMaxPictureSize)));
    }
}

// The first cluster of a deleted photo survives, the rest of its clusters
// now hold other data: its header must not swallow the pictures behind it.
TEST(JpegCarver, ADamagedPictureDoesNotSwallowTheIntactOnesBehindIt) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        std::mt19937_64 rng(seed);
        const TBytes damaged = MakeJpeg(TStartSegment::Exif, 4000, rng);
        std::vector<TBytes> intact;
        for (int i = 0; i < 4; ++i) intact.push_back(MakeJpeg(TStartSegment::Exif, 3000 + 1000 * i, rng));
        // 94 bytes of the damaged picture's start, then 256 KiB of random bytes in place of its
        // lost clusters.
        TBytes volume(damaged.begin(), damaged.begin() + 94);
        for (const TBytes& part : {RandomBytes(256 * 1024, rng), intact[0], intact[1], intact[2], intact[3]})
            volume.insert(volume.end(), part.begin(), part.end());
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Only the four intact pictures come back, in order; the damaged header yields nothing.
        EXPECT_EQ(CarveInMemory(volume, kSmallChunk), intact);
        EXPECT_EQ(BytesOf(ReferenceCarve(volume, TJpegCarver::kMaxPictureSize)), intact);
    }
}

// A picture dropped by the size limit or by a segment that does not begin
// with FF hands back everything it walked over, here an intact picture that
// lies inside a long segment of the dropped one, across chunk borders too.
TEST(JpegCarver, APictureHiddenInsideADroppedOneIsRecovered) {
    std::mt19937_64 rng(9);
    const TBytes hidden = MakeJpeg(TStartSegment::Jfif, 20000, rng);
    // 65533 payload bytes plus the 2-byte length field give 65535, the largest length a segment
    // can state.
    TBytes payload = QuietBytes(65533, rng);
    // The hidden picture sits 100 bytes into the APP2 payload.
    std::copy(hidden.begin(), hidden.end(), payload.begin() + 100);
    const TBytes header = Concat({{0xFF, 0xD8}, Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}), Segment(0xE2, payload)});
    struct TCase {
        const char* name;
        TBytes after;
        int64_t limit;
    };
    const TCase cases[] = {
        {"size limit reached in the segment walk", Segment(0xE3, TBytes(1000, 1)), 50000},
        {"next segment does not begin with FF", TBytes{0x12, 0x34, 0x56, 0x78}, TJpegCarver::kMaxPictureSize},
    };
    for (const TCase& c : cases) {
        // The leads put the header wholly inside the first chunk; across the first border with the
        // hidden picture still before it; and starting 100 bytes before the border.
        for (size_t lead : {size_t{1000}, size_t{kSmallChunk - 30000}, size_t{kSmallChunk - 100}}) {
            const TBytes volume = Concat({QuietBytes(lead, rng), header, c.after, QuietBytes(5000, rng)});
            SCOPED_TRACE(std::string(c.name) + ", lead " + std::to_string(lead));
            EXPECT_EQ(CarveInMemory(volume, kSmallChunk, c.limit), std::vector<TBytes>{hidden});
            EXPECT_EQ(BytesOf(ReferenceCarve(volume, c.limit)), std::vector<TBytes>{hidden});
        }
    }
}

// A dropped picture longer than two chunks: the search goes back to a chunk
// that neither buffer holds any more.
TEST(JpegCarver, GivingBackBytesReachesChunksAlreadyLeftBehind) {
    std::mt19937_64 rng(10);
    const TBytes hidden = MakeJpeg(TStartSegment::Exif, 5000, rng);
    TBytes big = MakeJpeg(TStartSegment::Jfif, 3 * kSmallChunk, rng);
    // End of the start segment, where the carrier segment is inserted.
    const size_t afterStartSegment = 2 + 18;
    TBytes payload = QuietBytes(40000, rng);
    std::copy(hidden.begin(), hidden.end(), payload.begin() + 10);
    const TBytes carrier = Segment(0xE5, payload);
    big.insert(big.begin() + static_cast<long>(afterStartSegment), carrier.begin(), carrier.end());
    const TBytes volume = Concat({QuietBytes(500, rng), big, QuietBytes(500, rng)});
    // 541000 bytes: the big picture is dropped only after the walk has crossed two borders, while
    // the hidden one starts 534 bytes into the volume (500 filler, 20 start bytes, 4 segment
    // header bytes, 10 payload bytes).
    const int64_t limit = 2 * kSmallChunk + 1000;
    EXPECT_EQ(CarveInMemory(volume, kSmallChunk, limit), std::vector<TBytes>{hidden});
    EXPECT_EQ(BytesOf(ReferenceCarve(volume, limit)), std::vector<TBytes>{hidden});
}

// Only a picture with a frame header can be shown by a viewer.
TEST(JpegCarver, APictureWithoutAFrameHeaderIsNotSaved) {
    const TBytes start = Concat({{0xFF, 0xD8}, Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0})});
    const TBytes scan = Concat({Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), {0x12, 0x34}, {0xFF, 0xD9}});
    struct TCase {
        uint8_t marker;
        bool kept;
    };
    // C0, C2 and CF are frame headers and keep the picture; C4 (Huffman table), C8, CC (arithmetic
    // conditioning) and DB (quantisation table) are not.
    const TCase cases[] = {{0xC0, true}, {0xC2, true}, {0xCF, true}, {0xC4, false}, {0xC8, false}, {0xCC, false}, {0xDB, false}};
    for (const TCase& c : cases) {
        const TBytes picture = Concat({start, Segment(c.marker, TBytes(9, 1)), scan});
        TBytes volume;
        // 500 copies back to back, each one to be carved on its own.
        for (int i = 0; i < 500; ++i) volume.insert(volume.end(), picture.begin(), picture.end());
        SCOPED_TRACE("marker " + std::to_string(c.marker));
        EXPECT_EQ(CarveInMemory(volume, kSmallChunk).size(), c.kept ? 500u : 0u);
        EXPECT_EQ(ReferenceCarve(volume, TJpegCarver::kMaxPictureSize).size(), c.kept ? 500u : 0u);
    }
}

// Large camera pictures are kept; beyond the limit a picture counts as damaged.
TEST(JpegCarver, APictureOf22MBIsKeptAtTheDefaultLimit) {
    std::mt19937_64 rng(12);
    const TBytes large = MakeJpeg(TStartSegment::Exif, 22 * 1000 * 1000, rng);
    const TBytes volume = Concat({QuietBytes(1000, rng), large, QuietBytes(1000, rng)});
    EXPECT_EQ(CarveInMemory(volume, 0), std::vector<TBytes>{large});
    // A 20,000,000-byte limit makes the same picture count as damaged, so nothing is carved.
    EXPECT_TRUE(CarveInMemory(volume, 0, 20 * 1000 * 1000).empty());
}

// The picture stream keeps its buffer from one large picture to the next, so
// that the next one does not fault in fresh memory page by page.
TEST(JpegCarver, TheNextPictureIsCopiedIntoTheBufferOfALargeOne) {
    std::mt19937_64 rng(13);
    const TBytes large = MakeJpeg(TStartSegment::Exif, 20 * 1000 * 1000, rng);
    const TBytes small = MakeJpeg(TStartSegment::Jfif, 5000, rng);
    TMemoryDevice device(Concat({QuietBytes(1000, rng), large, QuietBytes(1000, rng), small, QuietBytes(1000, rng)}));
    DISK_GEOMETRY g;
    device.GetGeometry(g);
    TScanWindow window;
    // GetGeometry must run first: SetUp is given the geometry it filled in.
    window.SetUp(device, g);
    TMemoryStream stream;
    std::atomic<bool> abort{false};
    std::vector<size_t> sizes, capacities;
    // Called once per carved picture; records the stream's size and capacity at that moment.
    TJpegCarver carver(window, stream, abort, [&](TMemoryStream& s, uint64_t) {
        sizes.push_back(static_cast<size_t>(s.Size()));
        capacities.push_back(s.Capacity());
    });
    carver.Run();
    ASSERT_EQ(sizes, (std::vector<size_t>{large.size(), small.size()}));
    // The buffer grown for the large picture is at least as big as the picture.
    EXPECT_GT(capacities[0], large.size());
    // The small picture is copied into that same buffer: the capacity does not shrink.
    EXPECT_EQ(capacities[1], capacities[0]);
    // The stream still holds that capacity after the run has ended.
    EXPECT_EQ(stream.Capacity(), capacities[0]);
}
