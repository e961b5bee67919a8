/*
 * Checks CheckPictureDecodes on JPEGs encoded at test time and on camera pictures from the test
 * data. Whole pictures must be complete and end just after their end marker. Cut, zeroed or
 * spliced pictures must be damaged, with a break offset and MCU row near the damage. Pictures
 * lacking a frame or tables must be undecodable, and pictures beyond the limits must be turned
 * down. FindSegment and ScanStart walk the marker segments so tests can find, cut, erase or
 * rewrite headers, and the last test reruns the huge-frame cases in a child process under an
 * address-space ceiling.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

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
    // The walk starts after the two start-of-image bytes. Each segment's big-endian length counts
    // itself but not its marker, so a segment at 2 with length 16 puts the next one at 2+2+16 =
    // 20. The walk stops at the start-of-scan marker 0xDA, since entropy-coded data follows it,
    // unless 0xDA is the marker sought. Offset 0 holds the start marker and is never a segment, so
    // 0 is free to mean "not found".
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
    // The scan header is 2 marker bytes plus its length, and the coded data begins right after it.
    return sos + 2 + (size_t{b[sos + 2]} << 8 | b[sos + 3]);
}

std::vector<fs::path> CameraPictures() {
    std::vector<fs::path> out;
    // Only .jpg and .jpeg files from the card and exif folders are taken. directory_iterator gives
    // them in no set order, so each check stands alone.
    for (const char* dir : {"card", "exif"})
        for (const auto& e : fs::directory_iterator(fs::path(ORVELLA_TEST_DATA) / dir))
            if (e.path().extension() == ".jpg" || e.path().extension() == ".jpeg") out.push_back(e.path());
    return out;
}

struct TEncoded {
    const char* name;
    TEncodeOptions options;
};

// RestartRows = 1 puts a restart marker after each MCU row. The grey picture has one component at
// 200x120.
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
        // One-component pictures count rows of 8 pixels and the others rows of 16, rounded up:
        // grey at height 120 gives (120+7)/8 = 15 rows.
        EXPECT_EQ(c.McuRows, unsigned(e.options.Height + (e.options.Components == 1 ? 7 : 15)) /
                                 (e.options.Components == 1 ? 8 : 16));
        EXPECT_EQ(c.BreakMcuRow, c.McuRows);
    }
    for (const auto& path : CameraPictures()) {
        SCOPED_TRACE(path.filename().string());
        const TBytes b = ReadBytes(path);
        const TDecodeCheck c = Check(b);
        // This test file has a damaged head, so it is only required not to be complete.
        if (path.filename() == "corrupted-head.jpg") {
            EXPECT_NE(c.Result, TDecodeResult::drComplete);
            continue;
        }
        EXPECT_EQ(c.Result, TDecodeResult::drComplete) << c.Reason;
        EXPECT_GT(c.Width, 0u);
        EXPECT_GT(c.McuRows, 0u);
        EXPECT_LE(c.BreakOffset, b.size());
        // The break offset must fall just after the FF D9 end marker.
        EXPECT_EQ(b[c.BreakOffset - 2], 0xFF);
        EXPECT_EQ(b[c.BreakOffset - 1], 0xD9);
    }
}

TEST(DecodeCheck, ACutPictureBreaksAtTheCutAndItsRowsGrowWithIt) {
    for (const auto& e : kEncoded) {
        SCOPED_TRACE(e.name);
        const TBytes whole = EncodeJpeg(e.options);
        const size_t start = ScanStart(whole);
        uint32_t lastRow = 0;
        for (const double at : {0.1, 0.4, 0.7, 0.95}) {
            // Cuts land at 10%, 40%, 70% and 95% of the coded data. With a scan start of 600 in a
            // picture of 10600 bytes, 40% cuts at 4600.
            const size_t cut = start + static_cast<size_t>(at * double(whole.size() - start));
            SCOPED_TRACE(cut);
            const TBytes b(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
            const TDecodeCheck c = Check(b);
            EXPECT_EQ(c.Result, TDecodeResult::drDamaged);
            EXPECT_LE(c.BreakOffset, cut);
            // The break may be reported up to kBreakOffsetLag bytes before the cut, but never
            // after it.
            EXPECT_GE(c.BreakOffset + kBreakOffsetLag, cut);
            // A progressive picture cut after its first scan has all its rows
            // at a lower quality.
            EXPECT_LE(c.BreakMcuRow, c.McuRows);
            // For non-progressive pictures, the row reached must stay below the total and must not
            // shrink as the cut moves later.
            if (!e.options.Progressive) {
                EXPECT_LT(c.BreakMcuRow, c.McuRows);
                EXPECT_GE(c.BreakMcuRow, lastRow);
            }
            lastRow = c.BreakMcuRow;
        }
        // Only the end marker missing: every row decodes, but the picture
        // cannot be told from one cut between two scans.
        const TDecodeCheck c = Check(TBytes(whole.begin(), whole.end() - 2));
        EXPECT_EQ(c.Result, TDecodeResult::drDamaged);
        EXPECT_EQ(c.BreakOffset, whole.size() - 2);
    }
    for (const auto& path : CameraPictures()) {
        if (path.filename() == "corrupted-head.jpg") continue;
        SCOPED_TRACE(path.filename().string());
        const TBytes whole = ReadBytes(path);
        // Cuts each camera picture halfway between its scan start and its end.
        const size_t cut = (ScanStart(whole) + whole.size()) / 2;
        const TDecodeCheck c = Check(TBytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)));
        EXPECT_EQ(c.Result, TDecodeResult::drDamaged);
        EXPECT_LE(c.BreakOffset, cut);
        EXPECT_GE(c.BreakOffset + kBreakOffsetLag, cut);
    }
}

// Damage inside the data is found at or after its start; with restart
// markers no later than the next one after its end.
TEST(DecodeCheck, ZerosOrAnotherPicturesBytesBreakTheDataWhereTheyStart) {
    const TBytes other = ReadBytes(fs::path(ORVELLA_TEST_DATA) / "card" / "sony-cybershot.jpg");
    for (const auto& e : kEncoded) {
        SCOPED_TRACE(e.name);
        const TBytes whole = EncodeJpeg(e.options);
        const size_t start = ScanStart(whole);
        // The damage starts a third of the way into the coded data and covers a fifth of it.
        const size_t from = start + (whole.size() - start) / 3, length = (whole.size() - start) / 5;

        TBytes zeros = whole;
        std::fill(zeros.begin() + from, zeros.begin() + from + length, 0);
        const TDecodeCheck z = Check(zeros);
        EXPECT_EQ(z.Result, TDecodeResult::drDamaged);
        EXPECT_GT(z.BreakOffset, from);
        // interval is the mean bytes per MCU row. With a restart marker after each row, decoding
        // resyncs within two rows of the damage's end.
        const size_t interval = (whole.size() - start) / z.McuRows;
        if (e.options.RestartRows) {
            EXPECT_LE(z.BreakOffset, from + length + 2 * interval);
        }

        TBytes spliced = whole;
        // The copy takes bytes from offset 30000 of the other picture, so the spliced bytes are
        // entropy-coded data, not headers.
        std::copy(other.begin() + 30000, other.begin() + 30000 + length, spliced.begin() + from);
        const TDecodeCheck s = Check(spliced);
        EXPECT_EQ(s.Result, TDecodeResult::drDamaged);
        EXPECT_GT(s.BreakOffset, from);
        if (e.options.RestartRows) {
            EXPECT_LE(s.BreakOffset, from + length + 2 * interval);
        }
    }
    // A camera picture going on with another one's data from its middle.
    const TBytes first = ReadBytes(fs::path(ORVELLA_TEST_DATA) / "card" / "canon-ixus.jpg");
    // The first half of one camera picture followed by the second half of another. The break must
    // come after the join, and not every row may decode.
    const size_t from = first.size() / 2;
    TBytes joined(first.begin(), first.begin() + static_cast<ptrdiff_t>(from));
    joined.insert(joined.end(), other.begin() + static_cast<ptrdiff_t>(other.size() / 2), other.end());
    const TDecodeCheck j = Check(joined);
    EXPECT_EQ(j.Result, TDecodeResult::drDamaged);
    EXPECT_GT(j.BreakOffset, from);
    EXPECT_LT(j.BreakMcuRow, j.McuRows);
}

TEST(DecodeCheck, WithoutAFrameThereIsNothingToDecode) {
    const TBytes picture = EncodeJpeg();
    const size_t sof = FindSegment(picture, 0xC0);
    ASSERT_GT(sof, 0u);
    TBytes noFrame = picture;
    // The frame segment is erased with its marker and its whole length, so the segment walk stays
    // intact.
    noFrame.erase(noFrame.begin() + static_cast<ptrdiff_t>(sof),
                  noFrame.begin() + static_cast<ptrdiff_t>(sof + 2 + (picture[sof + 2] << 8 | picture[sof + 3])));
    const size_t dqt = FindSegment(picture, 0xDB);
    TBytes noTables = picture;
    // The quantization segment keeps its length under a new marker, so the walk still passes over
    // it but the picture no longer defines its tables.
    noTables[dqt + 1] = 0xE5;  // the quantization tables become an application segment
    const struct {
        const char* name;
        TBytes bytes;
    } cases[] = {
        {"empty", {}},
        {"start and end markers alone", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"no frame header", noFrame},
        {"no quantization tables", noTables},
        {"headers cut before the scan", TBytes(picture.begin(), picture.begin() + static_cast<ptrdiff_t>(sof + 6))},
        {"not a JPEG", TBytes(picture.begin() + 2, picture.end())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodeCheck r = Check(c.bytes);
        // Each case must also give a non-empty reason.
        EXPECT_EQ(r.Result, TDecodeResult::drNotDecodable);
        EXPECT_FALSE(r.Reason.empty());
    }
}

namespace {

// The picture with its frame header claiming another size.
TBytes Claiming(TBytes b, unsigned width, unsigned height) {
    // Tries the baseline frame marker 0xC0 first, then the progressive one 0xC2. After the 2
    // marker bytes, the 2 length bytes and 1 precision byte, height sits big-endian at +5..6 and
    // width at +7..8. A height of 200 becomes 0x00 0xC8.
    size_t sof = FindSegment(b, 0xC0);
    if (sof == 0) sof = FindSegment(b, 0xC2);
    b[sof + 5] = uint8_t(height >> 8), b[sof + 6] = uint8_t(height);
    b[sof + 7] = uint8_t(width >> 8), b[sof + 8] = uint8_t(width);
    return b;
}

}  // namespace

// The 1/8-scale byte limit is exact: one byte under 32*24*3 turns the picture down, and exactly
// that much lets it decode. At 20000x20000, the progressive picture is refused because its several
// scans need coefficients stored for the whole frame, while the baseline one keeps none between
// scans and is only damaged when its data runs out.
TEST(DecodeCheck, LimitsTurnDownFramesAndScansBeyondThem) {
    const TBytes baseline = EncodeJpeg(), progressive = EncodeJpeg({.Progressive = true});
    const struct {
        const char* name;
        TBytes bytes;
        TDecodeLimits limits;
        TDecodeResult result;
    } cases[] = {
        {"beyond what libjpeg takes", Claiming(baseline, 65535, 65535), {}, TDecodeResult::drNotDecodable},
        {"over the largest side", Claiming(baseline, 300, 200), {.MaxDimension = 299}, TDecodeResult::drNotDecodable},
        {"over the bytes at 1/8 scale", Claiming(baseline, 65000, 65000), {}, TDecodeResult::drNotDecodable},
        {"a small limit at 1/8 scale", baseline, {.MaxScaledBytes = 32 * 24 * 3 - 1}, TDecodeResult::drNotDecodable},
        {"just within it", baseline, {.MaxScaledBytes = 32 * 24 * 3}, TDecodeResult::drComplete},
        {"coefficients of several scans", Claiming(progressive, 20000, 20000), {}, TDecodeResult::drNotDecodable},
        {"one scan keeps no coefficients", Claiming(baseline, 20000, 20000), {}, TDecodeResult::drDamaged},
        {"too many scans", progressive, {.MaxScans = 3}, TDecodeResult::drDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodeCheck r = Check(c.bytes, c.limits);
        EXPECT_EQ(r.Result, c.result) << r.Reason;
        if (c.result != TDecodeResult::drComplete) {
            EXPECT_FALSE(r.Reason.empty());
        }
    }
    // The reason text for the scan limit is checked word for word, with the limit's number in it.
    EXPECT_EQ(Check(progressive, {.MaxScans = 3}).Reason, "more than 3 scans");
}

// A picture claiming a huge frame is turned down before the decoder allocates
// anything of its size: the check runs in a child whose address space can
// grow by 48 MiB at most. The last case, with the limits lifted, shows that
// the ceiling does bite. (Windows has no ceiling on a process's address
// space to set this way; the limits above hold there all the same.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
namespace {

// The first field of /proc/self/statm is read as the process's current size in pages. RLIMIT_AS is
// then set to that size plus 48u<<20 = 50331648 bytes. Each failed step returns its own code (2 if
// the ceiling cannot be set, 3 to 6 for the checks), so the exit status tells which step failed.
// In the last case, with the limits lifted, the decoder tries the large allocation, hits the
// ceiling and reports "Insufficient memory".
int CheckHugeFramesUnderACeiling() {
    const TBytes baseline = EncodeJpeg(), progressive = EncodeJpeg({.Progressive = true});
    const TBytes hugeBaseline = Claiming(baseline, 65000, 65000), hugeProgressive = Claiming(progressive, 20000, 20000);
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t ceiling = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (48u << 20);
    const rlimit limit{ceiling, ceiling};
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    if (Check(hugeBaseline).Result != TDecodeResult::drNotDecodable) return 3;
    if (Check(hugeProgressive).Result != TDecodeResult::drNotDecodable) return 4;
    if (Check(Claiming(baseline, 20000, 20000)).Result != TDecodeResult::drDamaged) return 5;
    const TDecodeCheck lifted = Check(hugeProgressive, {.MaxScaledBytes = ~0ull, .MaxMemory = ~0ull >> 1});
    if (lifted.Reason.find("Insufficient memory") == std::string::npos) return 6;
    return 0;
}

}  // namespace

TEST(DecodeCheck, HugeClaimedFramesNeedNoMemoryOfTheirSize) {
    // In the threadsafe style the death test reruns the binary for the child, so the ceiling set
    // there never reaches the parent. std::_Exit hands back the code with no cleanup under the
    // lowered limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(CheckHugeFramesUnderACeiling()), ::testing::ExitedWithCode(0), "");
}
#endif
