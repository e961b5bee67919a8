/*
 * Checks that FindTiffRawLength, given candidate bytes and a byte bound, reports the length, kind
 * or fault of a TIFF-based camera RAW. LengthOf wraps a byte vector as an in-memory candidate, and
 * each test compares its result with a file whose layout it knows. Complete files built for every
 * TIFF RAW kind must end exactly where their structure ends. TIFF data with no RAW signature, and
 * a small DNG broken one way at a time, must stop with the expected fault.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "recovery/kinds/TiffRawLength.h"
#include "support/CameraRawFiles.h"
#include "support/FileContents.h"
#include "support/TiffWriter.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// The default bound is 256 MiB (256 << 20 = 268435456 bytes), far above any fixture, so only a
// deliberately huge or overflowing value crosses it.
constexpr uint64_t kBound = 256u << 20;

TFoundLength LengthOf(const TBytes& bytes, uint64_t bound = kBound) {
    TMemoryCandidateBytes candidate(TByteView(bytes.data(), bytes.size()), bound);
    return FindTiffRawLength(candidate);
}

// A minimal DNG: IFD0 names the version and holds a full-resolution image in
// one strip. The cases below break it one way at a time.
struct TSmallDng {
    TTiffWriter w{false};
    uint32_t ifd0 = 0, stripAt = 0;
    std::vector<TTiffField> extra;
    uint32_t next = 0;
    uint32_t stripSize = 3000;
    uint32_t stripCount = 1;

    // Each call appends to the same writer, so one TSmallDng builds once. The strip goes first, so
    // IFD0 comes after it.
    TBytes Build() {
        w.Header();
        stripAt = w.Put(TBytes(stripSize, 0x11));
        std::vector<TTiffField> fields = {w.Long(0x00FE, {0}), {0xC612, 1, 4, {1, 4, 0, 0}},
                                          w.Long(0x0111, {stripAt}), w.Long(0x0117, {stripSize})};
        // Only the StripByteCounts entry's declared count changes, while its value list keeps one
        // element. A stripCount of 2 makes it disagree with StripOffsets.
        fields[3].Count = stripCount;
        fields.insert(fields.end(), extra.begin(), extra.end());
        ifd0 = w.PutDirectory(fields, next);
        w.SetFirstDirectory(ifd0);
        return w.Bytes;
    }
};

}  // namespace

TEST(TiffRawLength, EveryKindEndsAtTheFurthestByteItsStructureReaches) {
    std::mt19937_64 rng(7);
    for (TPictureKind kind : TiffRawKinds()) {
        SCOPED_TRACE(PictureKindExtension(kind));
        const TCameraRaw raw = MakeCameraRaw(kind, rng);
        TBytes onVolume = raw.Bytes;
        const TBytes after = QuietBytes(5000, rng);
        // Random bytes follow the file, so the finder must stop at the structure's end and not at
        // the end of the data.
        onVolume.insert(onVolume.end(), after.begin(), after.end());

        const TFoundLength found = LengthOf(onVolume);
        EXPECT_EQ(found.Fault, TCandidateFault::None);
        EXPECT_EQ(found.Kind, kind);
        EXPECT_EQ(found.Length, raw.Bytes.size());

        // The last byte is reached through the maker's own structure: a bound
        // one byte short, or data cut one byte short, leaves no file.
        EXPECT_EQ(LengthOf(onVolume, raw.Bytes.size() - 1).Fault, TCandidateFault::OutsideBound);
        // Removing only the final byte must lose the file, because the last strip, tile or preview
        // reaches that byte.
        const TBytes cut(raw.Bytes.begin(), raw.Bytes.end() - 1);
        EXPECT_FALSE(LengthOf(cut).Found());
    }
}

TEST(TiffRawLength, TiffStructuresThatAreNoCameraRawAreNoCandidates) {
    std::mt19937_64 rng(8);
    // The EXIF block of a camera's JPEG has the maker's Make but no image of its own.
    const TBytes jpeg = MakeExifJpeg({"NIKON CORPORATION", "", "2020:01:02 03:04:05"}, rng);
    // Skipping 12 bytes (SOI 2, APP1 marker 2, length 2, the six-byte Exif identifier) makes the
    // slice start at the TIFF header.
    const TBytes exifBlock(jpeg.begin() + 12, jpeg.end());
    ASSERT_TRUE(TiffRawStartPossible(exifBlock.data()));
    EXPECT_EQ(LengthOf(exifBlock).Fault, TCandidateFault::NoSignature);

    // A plain TIFF picture from a camera with no RAW signature.
    const TBytes tiff = ReadBytes(std::filesystem::path(ORVELLA_TEST_DATA) / "../fuzz/seeds/tiff/Canon_40D.tif");
    ASSERT_FALSE(tiff.empty());
    EXPECT_EQ(LengthOf(tiff).Fault, TCandidateFault::NoSignature);

    const TBytes nothing = QuietBytes(100, rng);
    EXPECT_FALSE(TiffRawStartPossible(nothing.data()));
    EXPECT_EQ(LengthOf(nothing).Fault, TCandidateFault::NoSignature);

    TSmallDng dng;
    // The undamaged fixture must be found as a DNG, so each fault in the next test comes from its
    // one damage.
    EXPECT_EQ(LengthOf(dng.Build()).Kind, TPictureKind::Dng);
}

TEST(TiffRawLength, DamageEndsTheCandidateWithItsReason) {
    struct TCase {
        const char* name;
        std::function<void(TSmallDng&)> damage;
        std::function<void(TBytes&, const TSmallDng&)> patch;
        TCandidateFault fault;
    };
    const TCase cases[] = {
        {"next directory is itself", nullptr,
         [](TBytes& b, const TSmallDng& d) {
             TTiffWriter w(false);
             w.Bytes = b;
             // The link to the next directory follows the 2-byte entry count and four 12-byte
             // entries: ifd0 + 50.
             w.PatchLong(d.ifd0 + 2 + 4 * 12, d.ifd0);
             b = w.Bytes;
         },
         TCandidateFault::Loop},
        {"SubIFD leads back to IFD0", [](TSmallDng& d) { d.extra = {d.w.Long(0x014A, {8 + 3000})}; }, nullptr,
         TCandidateFault::Loop},
        {"strip past the end", [](TSmallDng& d) { d.stripSize = 100; d.extra = {}; }, 
         [](TBytes& b, const TSmallDng& d) {
             TTiffWriter w(false);
             w.Bytes = b;
             // Entry 2's value field is 2 count bytes, two 12-byte entries, and 8 bytes of tag,
             // type and count into the directory. The strip then claims about 2 GiB, past the 256
             // MiB bound.
             w.PatchLong(d.ifd0 + 2 + 2 * 12 + 8, 0x7FFFFFF0);  // StripByteCounts
             b = w.Bytes;
         },
         TCandidateFault::OutsideBound},
        {"strip offset plus length overflows 32 bits", nullptr,
         [](TBytes& b, const TSmallDng& d) {
             TTiffWriter w(false);
             w.Bytes = b;
             // 0xFFFFFFF0 + 3000 wraps a 32-bit sum, and this must be reported as out of bounds,
             // not as a small offset.
             w.PatchLong(d.ifd0 + 2 + 1 * 12 + 8, 0xFFFFFFF0);  // StripOffsets
             b = w.Bytes;
         },
         TCandidateFault::OutsideBound},
        {"value count times size past any bound", [](TSmallDng& d) { d.extra = {{0x0132, 12, 0xFFFFFFFF, {}, true, 8}}; },
         nullptr, TCandidateFault::OutsideBound},
        {"strip byte counts of 2^32-1 values", [](TSmallDng& d) { d.extra = {{0x0117, 4, 0xFFFFFFFF, {}, true, 8}}; },
         nullptr, TCandidateFault::OutsideBound},
        {"offsets and counts that differ", [](TSmallDng& d) { d.stripCount = 2; }, nullptr,
         TCandidateFault::Malformed},
        {"empty first directory", nullptr,
         [](TBytes& b, const TSmallDng& d) { b[d.ifd0] = b[d.ifd0 + 1] = 0; }, TCandidateFault::Malformed},
        {"an entry table of 65535 entries", nullptr,
         [](TBytes& b, const TSmallDng& d) { b[d.ifd0] = b[d.ifd0 + 1] = 0xFF; }, TCandidateFault::TooMany},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSmallDng dng;
        if (c.damage) c.damage(dng);
        TBytes bytes = dng.Build();
        if (c.patch) c.patch(bytes, dng);
        // Adding 2000 zero bytes after the file means the damage, not truncation, decides the
        // fault.
        bytes.resize(bytes.size() + 2000, 0);
        const TFoundLength found = LengthOf(bytes);
        EXPECT_FALSE(found.Found());
        EXPECT_EQ(found.Fault, c.fault);
    }
}

TEST(TiffRawLength, AChainOfManyDirectoriesIsCutOffInBoundedWork) {
    // A long chain of distinct directories, each linking to the next.
    TTiffWriter w(false);
    w.Header();
    uint32_t next = 0;
    // Each directory links to the one written before it, so the last one written heads a chain of
    // 2000. Every link is distinct, so only the work limit can stop the walk.
    for (int i = 0; i < 2000; ++i) next = w.PutDirectory({w.Long(0x00FE, {1}), {0xC612, 1, 4, {1, 4, 0, 0}}}, next);
    w.SetFirstDirectory(next);
    EXPECT_EQ(LengthOf(w.Bytes).Fault, TCandidateFault::TooMany);
}
