/*
 * Runs carved pictures through TPictureSaver and checks which numbered files it leaves behind. One
 * table covers each origin filter and date sorting; the others cover metadata the EXIF reader
 * fails on, a second run into a folder that already holds numbered files, and names taken by
 * something else during a run. SaveAll uses a fresh folder per call, while the SaverFolder tests
 * share its target, count and Save/Put/Get helpers. Numbers are checked as one sequence that runs
 * across date folders, never per folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Exceptions.h"
#include "recovery/PictureSaver.h"
#include "support/CraftedExif.h"
#include "support/JpegBuilder.h"
#include "recovery/SaverFixture.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
using enum orvella::TSourceFilter;
using enum orvella::TSortMode;
namespace fs = std::filesystem;

namespace {

// Clears the folder first so that files left by an earlier call cannot shift the numbers. Saves
// the pictures in order, then returns every regular file below the folder as a sorted relative
// path with forward slashes, and removes the folder. It also requires the saver's count to equal
// the number of files found, so each counted picture left exactly one file.
std::vector<std::string> SaveAll(const std::vector<TBytes>& pictures, TSourceFilter filter, TSortMode sort) {
    const fs::path target = fs::path(::testing::TempDir()) / ("orvella_saver_" + std::to_string(getpid()));
    fs::remove_all(target);
    std::atomic<int32_t> count{0};
    {  // the saver holds its folders open, and Windows removes no open folder
        TPictureSaver saver(target.string() + "/", filter, sort, count);
        TMemoryStream stream;
        for (const TBytes& p : pictures) {
            // The one stream is reused: loading replaces the previous picture's bytes, and the
            // seek leaves the position at the end before the stream is handed over.
            stream.LoadFromBytes(p.data(), p.size());
            stream.Seek(0, TSeekOrigin::soEnd);
            saver.HandlePicture(stream);
        }
    }
    std::vector<std::string> files;
    // A folder that was never made means nothing was saved, and the list stays empty.
    if (fs::exists(target))
        for (const auto& e : fs::recursive_directory_iterator(target))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), target).generic_string());
    // Sorting makes the comparison independent of the order in which the directory is walked.
    std::sort(files.begin(), files.end());
    fs::remove_all(target);
    EXPECT_EQ(count.load(), static_cast<int32_t>(files.size()));
    return files;
}

}  // namespace

// Worked example for the last case: with camera or software kept and sorting by month, pictures 1,
// 2 and 4 land in 2014-05 and 3 in Unknown Date, so the numbers skip across folders instead of
// restarting.
TEST(PictureSaver, KeepsPicturesByOriginAndSortsThemIntoDateFolders) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        TSourceFilter filter;
        TSortMode sort;
        V files;
    } cases[] = {
        {"every picture, no folders", sfAnyPicture, smNone, {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"}},
        {"every picture by month", sfAnyPicture, smMonth,
         {"2013-12/4.jpg", "2014-05/1.jpg", "2014-05/2.jpg", "2014-05/7.jpg", "Unknown Date/3.jpg",
          "Unknown Date/5.jpg", "Unknown Date/6.jpg"}},
        {"every picture by day", sfAnyPicture, smDay,
         {"2013-12-31/4.jpg", "2014-05-06/2.jpg", "2014-05-17/1.jpg", "2014-05-17/7.jpg", "Unknown Date/3.jpg",
          "Unknown Date/5.jpg", "Unknown Date/6.jpg"}},
        {"every picture by year", sfAnyPicture, smYear,
         {"2013/4.jpg", "2014/1.jpg", "2014/2.jpg", "2014/7.jpg", "Unknown Date/3.jpg", "Unknown Date/5.jpg",
          "Unknown Date/6.jpg"}},
        {"camera only: blanks, no EXIF and damage do not count", sfCamera, smNone, {"1.jpg", "2.jpg", "3.jpg"}},
        {"software only", sfSoftware, smNone, {"1.jpg", "2.jpg"}},
        {"camera or software, numbers run on across folders", sfCameraOrSoftware, smMonth,
         {"2014-05/1.jpg", "2014-05/2.jpg", "2014-05/4.jpg", "Unknown Date/3.jpg"}},
    };
    // card[5] must make the EXIF reader throw, so the cases that drop it as damage are testing a
    // picture that is truly unreadable. The "every picture" cases still keep it, as 6.jpg in
    // Unknown Date.
    const auto card = MixedCard();
    TExifData reader;
    TMemoryStream damaged;
    damaged.LoadFromBytes(card[5].data(), card[5].size());
    ASSERT_THROW(reader.LoadFromStream(damaged), std::exception) << "the damaged picture must really be damaged";
    for (const auto& c : cases) EXPECT_EQ(SaveAll(card, c.filter, c.sort), c.files) << c.name;
}

TEST(PictureSaver, MetadataCutShortStillDecidesOriginAndDate) {
    std::mt19937_64 rng(15);
    TCraftedExif bloated;  // Make, then an Exif directory whose date comes before thousands of aliasing entries
    bloated.Layout = TCraftedExif::TLayout::BloatedExifDirectory;
    bloated.DistinctRanges = true;
    TCraftedExif loop;  // Software in an IFD0 that every link leads back to
    loop.Make.clear();
    loop.Software = "Editor 2.0";
    // A camera picture whose segment after the EXIF block claims more bytes than the picture holds.
    const TBytes camera = MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng);
    // Bytes 0-1 are the start marker, 2-3 the APP1 marker, and 4-5 its big-endian length, which
    // counts itself. The segment therefore ends at 4 + length; a length of 0x0100, for example,
    // gives 260.
    const auto app1End = static_cast<long>(4 + (camera[4] << 8 | camera[5]));
    // Right after APP1 goes an APP2 marker with length 0xFFFF but only two bytes of its own (1,
    // 2), followed by the rest of the original picture.
    const TBytes brokenTail = Concat({TBytes(camera.begin(), camera.begin() + app1End), {0xFF, 0xE2, 0xFF, 0xFF, 1, 2},
                                      TBytes(camera.begin() + app1End, camera.end())});
    TExifData reader;
    TMemoryStream damaged;
    damaged.LoadFromBytes(brokenTail.data(), brokenTail.size());
    // Because the full reader fails here, the expected 2014-05-17 folder below can only come from
    // metadata read before the broken segment.
    ASSERT_THROW(reader.LoadFromStream(damaged), std::exception) << "the reader must really fail on it";

    using V = std::vector<std::string>;
    const struct {
        const char* name;
        TBytes picture;
        TSourceFilter filter;
        TSortMode sort;
        V files;
    } cases[] = {
        {"camera, Exif directory bloated behind its date", MakeCraftedExifJpeg(bloated).Bytes, sfCamera, smDay,
         {"2014-05-06/1.jpg"}},
        {"software, every link back to IFD0", MakeCraftedExifJpeg(loop).Bytes, sfSoftware, smDay,
         {"Unknown Date/1.jpg"}},
        {"camera filter on that software picture", MakeCraftedExifJpeg(loop).Bytes, sfCamera, smNone, {}},
        {"camera, a broken segment after the EXIF block", brokenTail, sfCamera, smDay, {"2014-05-17/1.jpg"}},
    };
    // Each case saves a single picture, so numbering starts at 1. An empty list means the picture
    // was filtered out and the count stayed 0, which SaveAll checks.
    for (const auto& c : cases) EXPECT_EQ(SaveAll({c.picture}, c.filter, c.sort), c.files) << c.name;
}


// Only numbered .jpg names count toward the highest number, whatever their case. 12.JPG makes the
// flat run start at 13; notes.jpg and 21.jpeg are ignored.
TEST_F(SaverFolder, ASecondRunGoesOnAfterTheHighestNumberAndReplacesNothing) {
    const auto card = MixedCard();
    Put(target / "1.jpg", "a picture of the first run");
    Put(target / "7.jpg", "another");
    Put(target / "12.JPG", "one a camera named");
    Put(target / "notes.jpg", "not numbered");
    Put(target / "2014-05" / "20.jpg", "first run, May");
    Put(target / "2014-05" / "21.jpeg", "not ours");

    // Without sorting the saver ignores 2014-05/20.jpg: the next number is 13, not 21.
    TPictureSaver flat(target.string() + "/", sfAnyPicture, smNone, count);
    Save(flat, card[2]);
    Save(flat, card[0]);
    EXPECT_EQ(Get(target / "13.jpg"), std::string(card[2].begin(), card[2].end()));
    EXPECT_EQ(Get(target / "14.jpg"), std::string(card[0].begin(), card[0].end()));
    EXPECT_EQ(count.load(), 2) << "the count is this run's, not the file number";

    // Date folders: each is looked at when the run first uses it, and the
    // numbers still run on across folders.
    std::atomic<int32_t> sortedCount{0};
    // Here 2014-05 is looked at on first use, and its 20.jpg makes the next number 21. Because
    // 21.jpeg does not count, 21.jpg can still be taken beside it.
    TPictureSaver sorted(target.string() + "/", sfAnyPicture, smMonth, sortedCount);
    Save(sorted, card[0]);  // 2014-05
    Save(sorted, card[2]);  // Unknown Date
    Save(sorted, card[1]);  // 2014-05
    EXPECT_TRUE(fs::exists(target / "2014-05" / "21.jpg"));
    EXPECT_TRUE(fs::exists(target / "Unknown Date" / "22.jpg"));
    EXPECT_TRUE(fs::exists(target / "2014-05" / "23.jpg"));
    EXPECT_EQ(sortedCount.load(), 3);

    // None of the earlier files is overwritten, including the un-numbered and .jpeg ones.
    EXPECT_EQ(Get(target / "1.jpg"), "a picture of the first run");
    EXPECT_EQ(Get(target / "7.jpg"), "another");
    EXPECT_EQ(Get(target / "2014-05" / "20.jpg"), "first run, May");
    EXPECT_EQ(Get(target / "2014-05" / "21.jpeg"), "not ours");
}

TEST_F(SaverFolder, ANameTakenWhileTheScanRunsIsPassedOver) {
    const auto card = MixedCard();
    TPictureSaver saver(target.string() + "/", sfAnyPicture, smNone, count);
    Save(saver, card[0]);
    Put(target / "2.jpg", "made by someone else meanwhile");
    std::error_code noLinks;
    // A dangling link: a write through it would create target/nowhere, which the check below rules
    // out.
    fs::create_symlink(target / "nowhere", target / "3.jpg", noLinks);
    if (noLinks) fs::create_directory(target / "3.jpg");  // where the system makes no links (wine), a folder
    Save(saver, card[1]);
    EXPECT_EQ(Get(target / "2.jpg"), "made by someone else meanwhile");
    EXPECT_TRUE(noLinks ? fs::is_directory(target / "3.jpg") : fs::is_symlink(target / "3.jpg"));
    EXPECT_FALSE(fs::exists(target / "nowhere"));
    // Both 2 and 3 are passed over, so the second picture lands at 4 while the count still says 2.
    EXPECT_EQ(Get(target / "4.jpg"), std::string(card[1].begin(), card[1].end()));
    EXPECT_EQ(count.load(), 2);
}
