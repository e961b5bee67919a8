// The scan for camera RAW and HEIC pictures beside JPEG, run from the
// command line over a card image of every kind.
#include <gtest/gtest.h>

#include <random>

#include "cli/CliRunFixture.h"
#include "support/BoxFiles.h"
#include "support/CameraRawFiles.h"
#include "support/FolderDigest.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// A card: each file starts at a sector, as a file system lays them out.
struct TCard {
    TBytes bytes;
    std::vector<std::pair<std::string, TBytes>> expected;  // name in the output, bytes

    void Add(const TBytes& file, const std::string& extension, std::mt19937_64& rng, bool saved = true) {
        const TBytes gap = QuietBytes(512 - bytes.size() % 512 + 512, rng);
        bytes.insert(bytes.end(), gap.begin(), gap.end());
        bytes.insert(bytes.end(), file.begin(), file.end());
        if (saved) expected.emplace_back(std::to_string(expected.size() + 1) + "." + extension, file);
    }
};

// A picture encoded by libheif's encoder from a JPEG of tests/data/exif, whose EXIF block it keeps.
TBytes Encoded(const fs::path& folder, const char* kind, const std::string& source = "BlueSquare.jpg") {
    const std::string out = (folder / (source + "." + kind)).string();
    std::vector<std::string> argv = {"/usr/bin/heif-enc", "-q", "40", "-o", out,
                                     std::string(ORVELLA_TEST_DATA) + "/exif/" + source};
    if (std::string(kind) == "avif") argv.insert(argv.begin() + 1, "-A");
    const TProgramResult r = RunProgram(argv);
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr << " (heif-enc comes with libheif-examples)";
    return ReadBytes(out);
}

}  // namespace

TEST_F(CliRun, KindsFindsEveryKindWholeAndNoPreviewOfASavedRawFile) {
    std::mt19937_64 rng(21);
    const TExifFacts shot = {"", "", "2021:07:08 09:10:11"};
    TCard card;
    card.Add(MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng), "jpg", rng);
    for (TPictureKind kind : TiffRawKinds()) card.Add(MakeCameraRaw(kind, rng, shot).Bytes, PictureKindExtension(kind), rng);
    card.Add(MakeRaf(rng, MakeExifJpeg({"FUJIFILM", "", "2022:03:04 05:06:07"}, rng)), "raf", rng);
    card.Add(MakeCr3(rng), "cr3", rng);
    card.Add(Encoded(dir, "heic"), "heic", rng);
    card.Add(Encoded(dir, "avif"), "avif", rng);
    card.Add(MakeJpeg(TStartSegment::Jfif, 4000, rng), "jpg", rng);
    // A DNG cut by the end of the card: not saved half; the JPEG preview it
    // holds before the cut is found as a picture, as a JPEG scan finds it.
    const TCameraRaw cut = MakeCameraRaw(TPictureKind::Dng, rng, shot);
    card.Add(TBytes(cut.Bytes.begin(), cut.Bytes.end() - 100), "dng", rng, false);
    card.expected.emplace_back(std::to_string(card.expected.size() + 1) + ".jpg", cut.Previews.at(0));
    const std::string image = WriteImage("kinds.img", card.bytes);

    const fs::path out = dir / "kinds";
    const TProgramResult r = RunProgram({kCli, "--kinds=jpeg,raw,heic", image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(Text(r.Stdout), "Recovery completed\nPictures restored: " + std::to_string(card.expected.size()) +
                                  "\nRAW or HEIC files that could not be saved whole: 1\n");
    TFolderDigest expected;
    for (const auto& [name, bytes] : card.expected) expected[name] = BytesDigest(bytes);
    EXPECT_EQ(DigestFolder(out), expected);

    // Without --kinds the scan is the JPEG scan it always was.
    const TProgramResult plain = RunProgram({kCli, image, (dir / "plain").string()});
    const TProgramResult jpegOnly = RunProgram({kCli, "--kinds=jpeg", image, (dir / "jpeg").string()});
    EXPECT_EQ(plain.Stdout, jpegOnly.Stdout);
    EXPECT_EQ(DigestFolder(dir / "plain"), DigestFolder(dir / "jpeg"));
    EXPECT_GT(DigestFolder(dir / "plain").size(), 2u) << "the previews inside RAW files are JPEG pictures to it";

    // RAW alone: the JPEG pictures are not kept, and the numbers still follow the card.
    const TProgramResult raw = RunProgram({kCli, "--kinds=raw", image, (dir / "raw").string()});
    EXPECT_EQ(raw.ExitStatus, 0) << raw.Stderr;
    const TFolderDigest rawOnly = DigestFolder(dir / "raw");
    EXPECT_EQ(rawOnly.size(), TiffRawKinds().size() + 2);
    EXPECT_EQ(rawOnly.count("1.cr2"), 1u);
    EXPECT_EQ(rawOnly.count("9.cr3"), 1u);
}

TEST_F(CliRun, OnlyAndSortTakeTheRawFilesMetadata) {
    std::mt19937_64 rng(22);
    const TExifFacts shot = {"", "", "2021:07:08 09:10:11"};
    TCard card;
    card.Add(MakeExifJpeg({"Canon", "", "2014:05:17 10:11:12"}, rng), "jpg", rng);
    for (TPictureKind kind : {TPictureKind::Nef, TPictureKind::Orf, TPictureKind::Rw2})
        card.Add(MakeCameraRaw(kind, rng, shot).Bytes, PictureKindExtension(kind), rng);
    card.Add(MakeCameraRaw(TPictureKind::Dng, rng, {"", "Raw Developer 2", ""}).Bytes, "dng", rng);
    card.Add(MakeRaf(rng, MakeExifJpeg({"FUJIFILM", "", "2022:03:04 05:06:07"}, rng)), "raf", rng);
    card.Add(MakeCr3(rng, shot), "cr3", rng);
    card.Add(Encoded(dir, "heic", "Canon_40D.jpg"), "heic", rng);
    card.Add(Encoded(dir, "avif", "PaintTool_sample.jpg"), "avif", rng);
    const std::string image = WriteImage("sorted.img", card.bytes);

    const fs::path out = dir / "sorted";
    const TProgramResult r = RunProgram({kCli, "--kinds=jpeg,raw,heic", "--only=camera", "--sort=month", image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    // RW2 keeps its date in the JPEG it embeds: the file is a camera's, its date unknown.
    // The CR3's comes from the TIFF structures in Canon's box, the HEIC's from its Exif item.
    const TFolderDigest expected = {
        {"2014-05/1.jpg", BytesDigest(card.expected[0].second)},
        {"2021-07/2.nef", BytesDigest(card.expected[1].second)},
        {"2021-07/3.orf", BytesDigest(card.expected[2].second)},
        {"Unknown Date/4.rw2", BytesDigest(card.expected[3].second)},
        {"Unknown Date/5.dng", BytesDigest(card.expected[4].second)},
        {"2022-03/6.raf", BytesDigest(card.expected[5].second)},
        {"2021-07/7.cr3", BytesDigest(card.expected[6].second)},
        {"2008-05/8.heic", BytesDigest(card.expected[7].second)},
    };
    EXPECT_EQ(DigestFolder(out), expected);
    EXPECT_NE(r.Stdout.find("Pictures passed over by the filters: 1\n"), std::string::npos) << r.Stdout;

    // Software: the DNG's, and GIMP's in the EXIF blocks the HEIC and AVIF took from their JPEGs.
    const TProgramResult software =
        RunProgram({kCli, "--kinds=raw,heic", "--only=software", image, (dir / "sw").string()});
    EXPECT_EQ(DigestFolder(dir / "sw"), (TFolderDigest{{"1.dng", BytesDigest(card.expected[4].second)},
                                                       {"2.heic", BytesDigest(card.expected[7].second)},
                                                       {"3.avif", BytesDigest(card.expected[8].second)}}));
}
