/*
 * Checks the length finders for files made of top-level boxes (HEIC, AVIF, CR3) and for RAF files.
 * Each test builds a file with the support builders, often followed by other bytes. LengthOf or
 * RafLengthOf wraps the bytes in a TMemoryCandidateBytes with a bound and reads back the fault,
 * the picture kind and the length. A right answer is exactly the built file's size, so trailing
 * bytes must never be counted, and a broken file must name the fault that ended it. One test also
 * encodes real pictures with the heif-enc program.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "recovery/kinds/BoxFileLength.h"
#include "recovery/kinds/RafLength.h"
#include "support/BoxFiles.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// The default bound, 64 << 20 = 67108864 bytes (64 MiB); the 2^40-byte box below fails only
// because it reaches past this.
constexpr uint64_t kBound = 64u << 20;

// wholeFile tells the finder the bytes are a whole file, so a box running to the end of the data
// has a length; bound caps how far the file may reach.
TFoundLength LengthOf(const TBytes& bytes, bool wholeFile = false, uint64_t bound = kBound) {
    TMemoryCandidateBytes candidate(TByteView(bytes.data(), bytes.size()), bound, wholeFile);
    return FindBoxFileLength(candidate);
}

}  // namespace

TEST(BoxFileLength, TheFileIsItsRunOfTopLevelBoxes) {
    std::mt19937_64 rng(3);
    const TBytes mdat = QuietBytes(20000, rng);
    struct TCase {
        const char* name;
        TBytes file;
        TPictureKind kind;
    };
    const TCase cases[] = {
        {"heic", MakeHeif(Ftyp("heic", "mif1heicmiaf"), mdat), TPictureKind::Heic},
        {"mif1 with heic among the brands", MakeHeif(Ftyp("mif1", "mif1heic"), mdat, false, Box("free", {})),
         TPictureKind::Heic},
        {"avif", MakeHeif(Ftyp("avif", "mif1avifmiaf"), mdat, true), TPictureKind::Avif},
        {"cr3", MakeCr3(rng), TPictureKind::Cr3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1000 quiet bytes after the file must not be counted: the length stops at the file's
        // last box.
        const TFoundLength found = LengthOf(Concat({c.file, QuietBytes(1000, rng)}));
        EXPECT_EQ(found.Fault, TCandidateFault::None);
        EXPECT_EQ(found.Kind, c.kind);
        EXPECT_EQ(found.Length, c.file.size());
        // The next file's ftyp ends this one.
        EXPECT_EQ(LengthOf(Concat({c.file, c.file})).Length, c.file.size());
        // The last box cut by the bound leaves no file.
        EXPECT_EQ(LengthOf(c.file, false, c.file.size() - 1).Fault, TCandidateFault::OutsideBound);
    }
}

TEST(BoxFileLength, ABoxToTheEndHasALengthOnlyInAWholeFile) {
    const TBytes ftyp = Ftyp("heic", "mif1heic");
    // Offset of the mdat payload: ftyp, then the meta box, then the mdat's 8-byte header (size and
    // type). HeifMeta(0, 0) is measured only for its size, so that size must not depend on its
    // arguments.
    const auto dataAt = static_cast<uint32_t>(ftyp.size() + HeifMeta(0, 0).size() + 8);
    // A size field of 0 marks the mdat as running to the end of the data, so without wholeFile its
    // length cannot be known.
    const TBytes file = Concat({ftyp, HeifMeta(dataAt, 0), Be32(0), TextBytes("mdat"), TBytes(5000, 2)});
    EXPECT_EQ(LengthOf(file).Fault, TCandidateFault::UnknownLength);
    const TFoundLength whole = LengthOf(file, true);
    EXPECT_TRUE(whole.Found());
    EXPECT_EQ(whole.Length, file.size());
}

TEST(BoxFileLength, BrokenStructuresEndTheCandidate) {
    std::mt19937_64 rng(4);
    const TBytes heicStart = Concat({Ftyp("heic", "mif1heic"), Box("meta", TBytes(100, 1))});
    TBytes tinyBoxes = heicStart;
    // Each free box is header only, size 8; 100000 of them make 800000 bytes, well inside the
    // bound, so only the box count can stop the walk.
    for (int i = 0; i < 100000; ++i) tinyBoxes.insert(tinyBoxes.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
    struct TCase {
        const char* name;
        TBytes bytes;
        TCandidateFault fault;
    };
    // A 64-bit size of 2^63 is Overflow, 2^40 only passes the 64 MiB bound, and 9 is below the 16
    // bytes a large box header takes; the 32-bit size 5 is below the 8-byte header.
    const TCase cases[] = {
        {"64-bit size of 2^63", Concat({heicStart, LargeBox("mdat", TBytes(64, 0), uint64_t{1} << 63)}),
         TCandidateFault::Overflow},
        {"64-bit size past the bound", Concat({heicStart, LargeBox("mdat", TBytes(64, 0), uint64_t{1} << 40)}),
         TCandidateFault::OutsideBound},
        {"64-bit size smaller than its header", Concat({heicStart, LargeBox("mdat", TBytes(64, 0), 9)}),
         TCandidateFault::Malformed},
        {"size smaller than a box header", Concat({heicStart, Be32(5), TextBytes("mdat"), TBytes(64, 0)}),
         TCandidateFault::Malformed},
        {"ftyp followed by garbage", Concat({Ftyp("heic", "mif1heic"), QuietBytes(5000, rng)}),
         TCandidateFault::Malformed},
        {"cr3 without its raw data", Concat({Ftyp("crx ", "crx "), Box("moov", TBytes(100, 1))}),
         TCandidateFault::Malformed},
        {"a hundred thousand tiny boxes", tinyBoxes, TCandidateFault::TooMany},
        {"a brand of no kind looked for", Concat({Ftyp("isom", "isomavc1"), Box("moov", TBytes(100, 1))}),
         TCandidateFault::NoSignature},
        {"mif1 alone is a HEIF picture", Concat({Ftyp("mif1", "mif1miaf"), HeifMeta(0, 16)}), TCandidateFault::None},
        {"the primary picture's data past the file's end",
         Concat({Ftyp("heic", "mif1heic"), HeifMeta(200, 5000), Box("mdat", TBytes(1000, 2))}),
         TCandidateFault::Malformed},
        {"no primary picture", Concat({Ftyp("heic", "mif1heic"), Box("meta", TBytes(100, 1))}),
         TCandidateFault::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LengthOf(c.bytes).Fault, c.fault);
    }
}

// Pictures encoded by libheif's encoder from a camera JPEG.
TEST(BoxFileLength, FindsTheLengthOfPicturesEncodedByLibheif) {
#ifdef _WIN32
    GTEST_SKIP() << "the pictures are encoded with Linux's heif-enc";
#endif
    const auto folder = FreshTestFolder("box_file_length");
    const std::string source = std::string(ORVELLA_TEST_DATA) + "/exif/BlueSquare.jpg";
    for (const char* kind : {"heic", "avif"}) {
        SCOPED_TRACE(kind);
        const std::string out = (folder / (std::string("blue.") + kind)).string();
        std::vector<std::string> argv = {"/usr/bin/heif-enc", "-q", "40", "-o", out, source};
        // -A goes right after the program path and makes heif-enc write AVIF instead of HEIC.
        if (std::string(kind) == "avif") argv.insert(argv.begin() + 1, "-A");
        const TProgramResult encoded = RunProgram(argv);
        ASSERT_EQ(encoded.ExitStatus, 0) << encoded.Stderr << " (heif-enc comes with libheif-examples)";
        const TBytes file = ReadBytes(out);
        std::mt19937_64 rng(5);
        const TFoundLength found = LengthOf(Concat({file, QuietBytes(3000, rng)}));
        EXPECT_EQ(found.Fault, TCandidateFault::None);
        EXPECT_EQ(found.Kind, std::string(kind) == "heic" ? TPictureKind::Heic : TPictureKind::Avif);
        EXPECT_EQ(found.Length, file.size());
    }
}

namespace {

// Unlike LengthOf, no wholeFile flag is passed, so the candidate takes its constructor's default
// for it.
TFoundLength RafLengthOf(const TBytes& bytes, uint64_t bound = kBound) {
    TMemoryCandidateBytes candidate(TByteView(bytes.data(), bytes.size()), bound);
    return FindRafLength(candidate);
}

}  // namespace

TEST(RafLength, EndsWhereTheFurthestPartTheHeaderNamesEnds) {
    std::mt19937_64 rng(6);
    const TBytes jpeg = MakeJpeg(TStartSegment::Exif, 3000, rng);
    const TBytes raf = MakeRaf(rng, jpeg);
    const TFoundLength found = RafLengthOf(Concat({raf, QuietBytes(2000, rng)}));
    EXPECT_EQ(found.Fault, TCandidateFault::None);
    EXPECT_EQ(found.Kind, TPictureKind::Raf);
    EXPECT_EQ(found.Length, raf.size());

    EXPECT_EQ(RafLengthOf(raf, raf.size() - 1).Fault, TCandidateFault::OutsideBound);
    // With 0xFFFFFFF0 as MakeRaf's third argument, the finder must report OutsideBound against the
    // 64 MiB bound rather than wrap or read past the data.
    EXPECT_EQ(RafLengthOf(MakeRaf(rng, jpeg, 0xFFFFFFF0)).Fault, TCandidateFault::OutsideBound);
    TBytes noPreview = raf;
    noPreview[0x6C] = 0;  // the JPEG it names does not start there
    EXPECT_EQ(RafLengthOf(noPreview).Fault, TCandidateFault::Malformed);
    TBytes notRaf = raf;
    // Byte 3 lies inside the RAF's opening signature; one changed byte is enough to make the
    // candidate no RAF at all.
    notRaf[3] = 'X';
    EXPECT_EQ(RafLengthOf(notRaf).Fault, TCandidateFault::NoSignature);
}
