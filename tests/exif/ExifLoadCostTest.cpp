#include <gtest/gtest.h>

#include "ExifTestBytes.h"
#include "exif/ExifData.h"
#include "support/CraftedExif.h"

using namespace orvella;
using namespace orvella::test;

namespace {

std::string Text(TExifData& exif, TSectionKind kind, uint16_t tagId) {
    TExifTag* tag = nullptr;
    return exif.Sections(kind).Find(tagId, tag) ? tag->ToString() : "<none>";
}

}  // namespace

TEST(ExifLoadCost, CraftedBlocksCostASmallMultipleOfThePictureAndKeepWhatCameFirst) {
    using TLayout = TCraftedExif::TLayout;
    const struct {
        const char* name;
        TLayout layout;
        bool distinct;
        const char* date;  // DateTimeOriginal as a day folder, "" when it must not be found
    } cases[] = {
        // The date lies in IFD0, and the Exif pointer that leads back there is not followed.
        {"every link back to IFD0, one aliased range", TLayout::LoopBack, false, ""},
        {"every link back to IFD0, overlapping ranges", TLayout::LoopBack, true, ""},
        {"Exif directory bloated behind its date, one aliased range", TLayout::BloatedExifDirectory, false,
         "2014-05-06/"},
        {"Exif directory bloated behind its date, overlapping ranges", TLayout::BloatedExifDirectory, true,
         "2014-05-06/"},
    };
    TExifData exif;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCraftedExif crafted;
        crafted.Layout = c.layout;
        crafted.DistinctRanges = c.distinct;
        crafted.Software = "Editor 1.0";
        const TCraftedPicture picture = MakeCraftedExifJpeg(crafted);
        ASSERT_GT(picture.AliasingEntries, 5000u);
        TMemoryStream s;
        Load(s, picture.Bytes);
        ASSERT_TRUE(exif.LoadFromStream(s));

        const TTagLoadStats& stats = exif.LoadStats();
        EXPECT_LE(stats.Budget, 8 * int64_t(picture.Bytes.size()) + 64 * 1024);
        EXPECT_LE(stats.Cost, stats.Budget);
        EXPECT_TRUE(stats.Cut);
        EXPECT_LT(size_t(stats.TagsBuilt), picture.AliasingEntries);
        // One aliased range (nearly the whole block) is read once, whatever
        // number of entries point at it.
        if (!c.distinct) {
            EXPECT_LT(stats.BytesCopied, 2 * int64_t(picture.TiffBlockSize));
        }

        EXPECT_EQ(Text(exif, skPrimary, 271), "Canon");
        EXPECT_EQ(Text(exif, skPrimary, 305), "Editor 1.0");
        EXPECT_EQ(exif.DateTimeOriginal().AsText("yyyy-mm-dd/"), c.date);
        EXPECT_EQ(exif.Sections(skThumbnail).Count(), 0);
        EXPECT_EQ(exif.Sections(skGPS).Count(), 0);
        EXPECT_EQ(exif.Sections(skInterop).Count(), 0);
        const TSectionKind bloated = c.layout == TLayout::LoopBack ? skPrimary : skExif;
        EXPECT_TRUE(exif.Sections(bloated).Faults().Contains(dfEntriesCut));
        if (c.layout == TLayout::LoopBack) {
            EXPECT_EQ(exif.Sections(skExif).Count(), 0);
        }
    }

    // The next load starts with a fresh budget.
    TTiffWriter w;
    w.Ascii(w.NewIfd(), 271, std::string("Nikon\0", 6));
    TMemoryStream plain;
    Load(plain, JpegWith({ExifSegment(w.Build())}));
    ASSERT_TRUE(exif.LoadFromStream(plain));
    EXPECT_FALSE(exif.LoadStats().Cut);
    EXPECT_EQ(exif.LoadStats().TagsBuilt, 1);
    EXPECT_EQ(Text(exif, skPrimary, 271), "Nikon");
}

TEST(ExifLoadCost, EntriesThatShareBytesShareOneCopyPerByteOrderUnit) {
    // Big-endian, so that the SHORTs are swapped and the BYTEs are not: the
    // same bytes read as either must not be mixed up.
    const TByteVector block = {
        'M', 'M', 0, 0x2A, 0, 0, 0, 8,  // header, IFD0 at 8
        0, 3,                           // three entries, all pointing at offset 50
        0, 1, 0, 3, 0, 0, 0, 4, 0, 0, 0, 50,  // tag 1: four SHORTs
        0, 2, 0, 1, 0, 0, 0, 8, 0, 0, 0, 50,  // tag 2: eight BYTEs
        0, 3, 0, 3, 0, 0, 0, 4, 0, 0, 0, 50,  // tag 3: the same four SHORTs
        0, 0, 0, 0,                           // no next directory
        1, 2, 3, 4, 5, 6, 7, 8,
    };
    TMemoryStream s;
    Load(s, JpegWith({ExifSegment(block)}));
    TExifData exif;
    ASSERT_TRUE(exif.LoadFromStream(s));
    EXPECT_EQ(Text(exif, skPrimary, 1), "258,772,1286,1800");
    EXPECT_EQ(Text(exif, skPrimary, 2), "1,2,3,4,5,6,7,8");
    EXPECT_EQ(Text(exif, skPrimary, 3), "258,772,1286,1800");
    EXPECT_EQ(exif.LoadStats().BytesCopied, 16) << "the second SHORT entry reads nothing again";
    EXPECT_EQ(exif.LoadStats().TagsBuilt, 3);
}
