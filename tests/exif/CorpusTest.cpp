#include <gtest/gtest.h>

#include "ExifTestBytes.h"
#include "base/Exceptions.h"
#include "exif/ExifData.h"

using namespace orvella;
using namespace orvella::test;

namespace {

std::string Answer(TExifData& exif, uint16_t tagId) {
    TExifTag* tag = nullptr;
    return exif.Sections(skPrimary).Find(tagId, tag) ? tag->ToString() : "-";
}

}  // namespace

// Real pictures (tests/data/exif, see ATTRIBUTION.md). The exiftool columns
// were written down once from exiftool 12.57 ("-IFD0:Make -IFD0:Software
// -ExifIFD:DateTimeOriginal -ExifIFD:SubSecTimeOriginal"); "-" means exiftool
// found no such tag. Where our answer differs, the "ours" column holds it and
// the comment says why.
TEST(ExifCorpus, RealPicturesAnswerLikeAnIndependentReader) {
    struct Case {
        const char* file;
        std::string exiftoolMake, exiftoolSoftware;
        const char* exiftoolDate;  // as exiftool prints it, or ""
        int subSecMilliseconds;
        bool empty;
        std::string oursMake = "", oursSoftware = "";  // only where the rules differ
    };
    const Case cases[] = {
        {"Canon_40D.jpg", "Canon", "GIMP 2.4.5", "2008:05:30 15:56:01", 0, false},
        // Make is stored as 21 bytes without a closing 00; exiftool shows all
        // 21, our text of an ASCII tag always leaves the last byte out. A
        // difference of the rules, not a fault.
        {"Kodak_CX7530.jpg", "EASTMAN KODAK COMPANY", "GIMP 2.4.5", "2005:08:13 09:47:23", 0, false,
         "EASTMAN KODAK COMPAN"},
        // Make is "WWL" and five blanks; exiftool trims trailing blanks when it
        // prints, we hand the text over untrimmed (the caller trims). Rules
        // differ. The camera's clock stood in 2026: both readers agree.
        {"WWL_Polaroid_ION230.jpg", "WWL", "-", "2026:11:24 14:41:16", 0, false, "WWL     "},
        // Software-made: no Make, no shooting date.
        {"PaintTool_sample.jpg", "-", "GIMP 2.4.5", "", 0, false},
        {"BlueSquare.jpg", "-", "Adobe Photoshop CS2 Macintosh", "", 0, false},
        // JFIF only, no APP1 at all.
        {"sony-powershota5.jpg", "-", "-", "", 0, true},
        // JFIF and an APP1 that is neither EXIF nor a readable XMP packet.
        {"image02206.jpg", "-", "-", "", 0, true},
        // SubSecTimeOriginal "68": 680 ms are added (exiftool keeps the
        // sub-seconds apart); its damaged preview directory does not matter.
        {"32-lens_data.jpeg", "NIKON CORPORATION", "GIMP 2.8.10", "2012:07:14 16:30:12", 680, false},
        // The first 20000 bytes of a damaged picture: the header is whole, the
        // scan data is cut. Make and Software carry trailing blanks before
        // their 00, kept by us and trimmed by exiftool. Rules differ.
        {"corrupted-head.jpg", "OLYMPUS IMAGING CORP.", "Version 1.0", "2015:09:08 11:02:17", 0, false,
         "OLYMPUS IMAGING CORP.  ", "Version 1.0" + std::string(20, ' ')},
    };
    TExifData exif;  // one container for all, as in a scan
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TMemoryStream s;
        Load(s, ReadFixture(c.file));
        ASSERT_TRUE(exif.LoadFromStream(s));
        EXPECT_EQ(exif.Empty(), c.empty);
        EXPECT_FALSE(exif.LoadStats().Cut) << "real cameras stay well inside the budget";
        EXPECT_LE(exif.LoadStats().Cost * 4, exif.LoadStats().Budget);
        EXPECT_EQ(Answer(exif, 271), c.oursMake.empty() ? c.exiftoolMake : c.oursMake);
        EXPECT_EQ(Answer(exif, 305), c.oursSoftware.empty() ? c.exiftoolSoftware : c.oursSoftware);
        const TDateTimeTagValue date = exif.DateTimeOriginal();
        EXPECT_EQ(date.AsText("yyyy:mm:dd hh:nn:ss"), c.exiftoolDate);
        if (!date.IsMissing()) {
            const double whole = ReadExifDate(c.exiftoolDate).Value();
            EXPECT_NEAR((date.Value() - whole) * 86400000.0, c.subSecMilliseconds, 0.01);
        }
        exif.Clear(true);
    }
}

TEST(ExifCorpus, RealPicturesCutShortRaiseAReadErrorInTheirHeader) {
    // Cut inside the ICC profile segment that follows the EXIF block.
    TByteVector bytes = ReadFixture("Canon_40D.jpg");
    bytes.resize(4000);
    TMemoryStream s;
    Load(s, bytes);
    TExifData exif;
    EXPECT_THROW(exif.LoadFromStream(s), EReadError);
    TExifTag* make = nullptr;
    EXPECT_TRUE(exif.Sections(skPrimary).Find(271, make)) << "what was loaded before the error stays";
}
