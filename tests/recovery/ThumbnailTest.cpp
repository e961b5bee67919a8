#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "recovery/Thumbnail.h"
#include "support/EncodedJpeg.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;

namespace {

using TBytes = std::vector<uint8_t>;

TThumbnail Decode(const TBytes& b, int maxSide) { return DecodeThumbnail(b.data(), b.size(), maxSide); }

// The start-of-frame's height and width, as the header claims them.
void ClaimSize(TBytes& b, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 <= b.size(); ++at)
        if (b[at] == 0xFF && (b[at + 1] == 0xC0 || b[at + 1] == 0xC2)) {
            b[at + 5] = static_cast<uint8_t>(height >> 8);
            b[at + 6] = static_cast<uint8_t>(height);
            b[at + 7] = static_cast<uint8_t>(width >> 8);
            b[at + 8] = static_cast<uint8_t>(width);
            return;
        }
    FAIL() << "no start of frame";
}

TEST(Thumbnail, FitsTheLongerSideAndKeepsProportions) {
    struct TCase {
        TEncodeOptions Picture;
        int MaxSide, Width, Height;
    };
    const TCase cases[] = {
        {{256, 192, 3, 0, false, 90}, 64, 64, 48},   // landscape, decoded at 1/2 then shrunk
        {{192, 256, 3, 0, false, 90}, 64, 48, 64},   // portrait
        {{256, 192, 1, 0, false, 90}, 96, 96, 72},   // grey, given out as RGB
        {{256, 192, 3, 0, true, 90}, 32, 32, 24},    // progressive, at 1/8
        {{40, 24, 3, 0, false, 90}, 96, 40, 24},     // smaller than asked: never enlarged
        {{2000, 16, 3, 0, false, 90}, 100, 100, 1},  // a sliver keeps a row
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Picture.Width) + "x" + std::to_string(c.Picture.Height));
        const TThumbnail t = Decode(EncodeJpeg(c.Picture), c.MaxSide);
        EXPECT_EQ(t.Width, c.Width);
        EXPECT_EQ(t.Height, c.Height);
        EXPECT_EQ(t.Rgb.size(), size_t(c.Width) * c.Height * 3);
    }
}

// At full scale the thumbnail is the picture itself: each pixel in its place,
// grey given out as three equal bytes (EncodeJpeg's pattern, to JPEG's loss).
TEST(Thumbnail, ShowsThePicturesOwnPixels) {
    const TThumbnail t = Decode(EncodeJpeg({64, 48, 1, 0, false, 95}), 64);
    ASSERT_EQ(t.Width, 64);
    ASSERT_EQ(t.Height, 48);
    long long error = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const int expected = (x * 2 + y + ((x * 7 + y * 13) % 23) * 5) & 0xFF;
            const size_t at = (size_t(y) * 64 + x) * 3;
            EXPECT_EQ(t.Rgb[at], t.Rgb[at + 1]);
            EXPECT_EQ(t.Rgb[at], t.Rgb[at + 2]);
            error += std::abs(t.Rgb[at] - expected);
        }
    EXPECT_LT(error / (64 * 48), 8);
}

TEST(Thumbnail, HostileBytesGiveNothingOrWhatDecoded) {
    const TBytes whole = EncodeJpeg({256, 192, 3, 0, false, 90});
    EXPECT_TRUE(Decode({}, 64).Empty());
    EXPECT_TRUE(DecodeThumbnail(static_cast<const uint8_t*>(nullptr), 10, 64).Empty());
    EXPECT_TRUE(Decode(whole, 0).Empty());
    EXPECT_TRUE(Decode(TBytes(whole.begin(), whole.begin() + 100), 64).Empty());  // header only

    // Cut halfway: the rows that were there, the rest grey.
    const TThumbnail half = Decode(TBytes(whole.begin(), whole.begin() + whole.size() / 2), 64);
    ASSERT_EQ(half.Width, 64);
    EXPECT_EQ(half.Rgb.back(), 0x80);

    // A header claiming a side no camera makes is not decoded at all.
    TBytes huge = whole;
    ClaimSize(huge, 65000, 65000);
    EXPECT_TRUE(Decode(huge, 64).Empty());

    // Random damage anywhere after the header never crashes.
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        TBytes damaged = whole;
        for (int i = 0; i < 20; ++i) damaged[20 + random() % (damaged.size() - 20)] = static_cast<uint8_t>(random());
        const TThumbnail t = Decode(damaged, 48);
        if (!t.Empty()) {
            EXPECT_EQ(t.Rgb.size(), size_t(t.Width) * t.Height * 3);
        }
    }
    TBytes noise(4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    noise[0] = 0xFF, noise[1] = 0xD8;
    EXPECT_TRUE(Decode(noise, 64).Empty());
}

TEST(Thumbnail, ReadsAFileUpToItsLimit) {
    const auto folder = FreshTestFolder("thumbnail");
    const TBytes bytes = EncodeJpeg({256, 192, 3, 0, false, 90});
    WriteAll(folder / "1.jpg", std::string(bytes.begin(), bytes.end()));
    const std::string path = (folder / "1.jpg").string();

    EXPECT_EQ(DecodeThumbnail(path, 64).Rgb, Decode(bytes, 64).Rgb);
    EXPECT_EQ(DecodeThumbnail(path, 64, bytes.size() / 2).Rgb,
              Decode(TBytes(bytes.begin(), bytes.begin() + bytes.size() / 2), 64).Rgb);
    EXPECT_TRUE(DecodeThumbnail((folder / "missing.jpg").string(), 64).Empty());
}

}  // namespace
