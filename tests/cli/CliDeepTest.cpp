// orvella-cli --deep: the end report names what was put together and what is
// partial, and cut-off pictures are kept apart inside the date folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "cli/CliRunFixture.h"
#include "support/EncodedJpeg.h"

using namespace orvella::test;
namespace fs = std::filesystem;

TEST_F(CliRun, DeepScanKeepsCutOffPicturesApartAndCountsThem) {
    std::mt19937_64 rng(4);
    const TBytes whole = EncodeJpeg({.Width = 160, .Height = 120});
    const TBytes cut = EncodeJpeg({.Width = 320, .Height = 240, .RestartRows = 1});
    // In 4 KiB clusters: the first picture's first three, then unrelated data.
    TBytes noise(40960);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    TBytes head = whole;
    head.resize((head.size() + 4095) / 4096 * 4096, 0);
    const std::string image =
        WriteImage("cut.img", Concat({head, TBytes(cut.begin(), cut.begin() + 3 * 4096), noise}));
    const fs::path out = dir / "deep";
    const TProgramResult r = RunProgram({kCli, "--deep", "--sort=year", image, out.string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(Text(r.Stdout),
              "Recovery completed\nPictures restored: 1\nPictures put together from pieces: 0\nPartial pictures: 1\n");
    EXPECT_EQ(FileBytes(out / "Unknown Date" / "1.jpg"), whole);
    const TBytes partial = FileBytes(out / "Unknown Date" / "Partial" / "2.jpg");
    ASSERT_GT(partial.size(), 4096u);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end() - 2, cut.begin()));

    // The plain scan runs the cut-off picture on into the noise, to a chance end marker.
    const TProgramResult plain = RunProgram({kCli, image, (dir / "plain").string()});
    EXPECT_EQ(Text(plain.Stdout), "Recovery completed\nPictures restored: 2\n") << "no deep lines without --deep";
    EXPECT_GT(FileBytes(dir / "plain" / "2.jpg").size(), partial.size());
}
