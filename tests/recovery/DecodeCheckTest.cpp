#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "recovery/DecodeCheck.h"
#include "support/EncodedJpeg.h"
#include "support/FileContents.h"

using namespace orvella;
using namespace orvella::test;

namespace {

using TBytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TDecodeCheck Check(const TBytes& b, const TDecodeLimits& limits = {}) {
    return CheckPictureDecodes(b.data(), b.size(), limits);
}

// Offset of the first segment with this marker (walking the segments from the
// start), or 0.
size_t FindSegment(const TBytes& b, uint8_t marker) {
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        if (b[at + 1] == marker) return at;
        if (b[at + 1] == 0xDA) return 0;
        at += 2 + (size_t{b[at + 2]} << 8 | b[at + 3]);
    }
    return 0;
}

// Where the entropy-coded data of the first scan starts.
size_t ScanStart(const TBytes& b) {
    const size_t sos = FindSegment(b, 0xDA);
    return sos + 2 + (size_t{b[sos + 2]} << 8 | b[sos + 3]);
}

std::vector<fs::path> CameraPictures() {
    std::vector<fs::path> out;
    for (const char* dir : {"card", "exif"})
        for (const auto& e : fs::directory_iterator(fs::path(ORVELLA_TEST_DATA) / dir))
            if (e.path().extension() == ".jpg" || e.path().extension() == ".jpeg") out.push_back(e.path());
    return out;
}

struct TEncoded {
    const char* name;
    TEncodeOptions options;
};

const TEncoded kEncoded[] = {
    {"baseline", {}},
    {"baseline with restarts", {.RestartRows = 1}},
    {"progressive", {.Progressive = true}},
    {"grey", {.Width = 200, .Height = 120, .Components = 1}},
};

}  // namespace

TEST(DecodeCheck, WholePicturesAreCompleteAndEndAfterTheirEndMarker) {
    for (const auto& e : kEncoded) {
        SCOPED_TRACE(e.name);
        TBytes b = EncodeJpeg(e.options);
        const size_t size = b.size();
        // Bytes after the end marker are no part of the picture.
        b.insert(b.end(), {0x12, 0xFF, 0xD8, 0x00, 0x55});
        const TDecodeCheck c = Check(b);
        EXPECT_EQ(c.Result, TDecodeResult::drComplete) << c.Reason;
        EXPECT_EQ(c.BreakOffset, size);
        EXPECT_EQ(c.Width, unsigned(e.options.Width));
        EXPECT_EQ(c.Height, unsigned(e.options.Height));
        EXPECT_EQ(c.McuRows, unsigned(e.options.Height + (e.options.Components == 1 ? 7 : 15)) /
                                 (e.options.Components == 1 ? 8 : 16));
        EXPECT_EQ(c.BreakMcuRow, c.McuRows);
    }
    for (const auto& path : CameraPictures()) {
        SCOPED_TRACE(path.filename().string());
        const TBytes b = ReadBytes(path);
        const TDecodeCheck c = Check(b);
        if (path.filename() == "corrupted-head.jpg") {
            EXPECT_NE(c.Result, TDecodeResult::drComplete);
            continue;
        }
        EXPECT_EQ(c.Result, TDecodeResult::drComplete) << c.Reason;
        EXPECT_GT(c.Width, 0u);
        EXPECT_GT(c.McuRows, 0u);
        EXPECT_LE(c.BreakOffset, b.size());
        EXPECT_EQ(b[c.BreakOffset - 2], 0xFF);
        EXPECT_EQ(b[c.BreakOffset - 1], 0xD9);
    }
}
