#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "TestWorker.h"
#include "recovery/DecodeCheck.h"
#include "recovery/FragmentAssembler.h"
#include "support/CarveInMemory.h"
#include "support/EncodedJpeg.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;
constexpr size_t kCluster = 4096;

// A card without a file system, in 4 KiB clusters of random bytes, into which
// pictures are laid cluster by cluster wherever a test says.
struct TCard {
    explicit TCard(size_t clusters, uint64_t seed = 5) : Bytes(clusters * kCluster) {
        std::mt19937_64 rng(seed);
        for (auto& b : Bytes) b = static_cast<uint8_t>(rng());
    }
    // Cluster i of the picture goes to cluster at[i].
    void Lay(const TBytes& picture, const std::vector<size_t>& at) {
        ASSERT_EQ(at.size(), (picture.size() + kCluster - 1) / kCluster);
        for (size_t i = 0; i < at.size(); ++i) {
            const size_t n = std::min(kCluster, picture.size() - i * kCluster);
            std::copy_n(picture.begin() + static_cast<ptrdiff_t>(i * kCluster), n,
                        Bytes.begin() + static_cast<ptrdiff_t>(at[i] * kCluster));
        }
    }
    TBytes Bytes;
};

// The clusters of runs {first, count} one after the other.
std::vector<size_t> Runs(std::initializer_list<std::pair<size_t, size_t>> runs) {
    std::vector<size_t> at;
    for (const auto& [first, count] : runs)
        for (size_t i = 0; i < count; ++i) at.push_back(first + i);
    return at;
}

size_t Clusters(const TBytes& b) { return (b.size() + kCluster - 1) / kCluster; }

struct TDeepRun {
    TScanOutcome Outcome;
    std::vector<TBytes> Whole;    // the output folder's pictures, sorted
    std::vector<TBytes> Partial;  // Partial/'s
};

// Pictures in a fixed order, to compare sets of them: by size, then by bytes.
bool Before(const TBytes& a, const TBytes& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
}

std::vector<TBytes> PicturesIn(const fs::path& folder) {
    std::vector<TBytes> out;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) out.push_back(ReadBytes(e.path()));
    std::sort(out.begin(), out.end(), Before);
    return out;
}

TDeepRun Scan(const TBytes& volume, bool deep) {
    const fs::path target = FreshTestFolder("orvella_deep");
    TMemoryDevice device(volume);
    device.WholeSectorsOnly = true;  // as a raw drive on Windows: the reads at random offsets too
    TRecordingWindow window;
    TScanRequest request = RequestInto(target);
    request.Deep = deep;
    TTestRecoveryThread worker(window, &device, std::move(request));
    worker.Start();
    worker.WaitFor();
    TDeepRun run{worker.Outcome(), PicturesIn(target), PicturesIn(target / "Partial")};
    fs::remove_all(target);
    return run;
}

std::vector<TBytes> Sorted(std::vector<TBytes> v) {
    std::sort(v.begin(), v.end(), Before);
    return v;
}

const TEncodeOptions kRestarts{.Width = 320, .Height = 240, .RestartRows = 1};
const TEncodeOptions kNoRestarts{.Width = 320, .Height = 240};

}  // namespace

// Each picture's clusters lie in pieces, every piece intact; the deep scan
// gives back the originals byte for byte.
TEST(DeepScan, PicturesInPiecesComeBackWhole) {
    struct TCase {
        const char* name;
        TEncodeOptions options;
        // The first picture's runs as fractions of its clusters: the piece
        // sizes, laid with gaps of junk (and a whole second picture in the
        // first gap when withNeighbour).
        std::vector<size_t> pieces;
        bool withNeighbour;
    };
    const TCase cases[] = {
        {"two pieces, restart markers", kRestarts, {3, 0}, false},
        {"two pieces, restart markers, a picture between", kRestarts, {5, 0}, true},
        {"two pieces, no restart markers", kNoRestarts, {4, 0}, false},
        {"two pieces, no restart markers, a picture between", kNoRestarts, {2, 0}, true},
        {"three pieces, restart markers", kRestarts, {2, 3, 0}, false},
        {"four pieces, restart markers", kRestarts, {2, 2, 3, 0}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBytes a = EncodeJpeg(c.options);
        const TBytes b = EncodeJpeg({.Width = 160, .Height = 120, .Quality = 80});
        const size_t n = Clusters(a);
        ASSERT_GT(n, 9u);
        TCard card(n * 3 + Clusters(b) + 40);
        std::vector<size_t> at;
        size_t cluster = 3, laid = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const size_t count = c.pieces[i] != 0 ? c.pieces[i] : n - laid;
            for (size_t k = 0; k < count; ++k) at.push_back(cluster + k);
            laid += count;
            cluster += count;
            if (i == 0 && c.withNeighbour) {
                card.Lay(b, Runs({{cluster + 1, Clusters(b)}}));
                cluster += Clusters(b) + 1;
            }
            cluster += 2 + i;  // junk between the pieces
        }
        card.Lay(a, at);
        const TDeepRun run = Scan(card.Bytes, true);
        const std::vector<TBytes> expected = c.withNeighbour ? Sorted({a, b}) : std::vector<TBytes>{a};
        EXPECT_TRUE(run.Whole == expected) << run.Whole.size() << " whole pictures";
        EXPECT_TRUE(run.Partial.empty());
        EXPECT_EQ(run.Outcome.PicturesSaved, int32_t(expected.size()));
        EXPECT_EQ(run.Outcome.PicturesJoined, 1);
        EXPECT_EQ(run.Outcome.PicturesPartial, 0);
    }
}

// Two pictures written at the same time, their clusters taking turns.
TEST(DeepScan, InterleavedPicturesAreToldApart) {
    for (const TEncodeOptions& options : {TEncodeOptions{.Width = 96, .Height = 96, .RestartRows = 1},
                                          TEncodeOptions{.Width = 96, .Height = 96}}) {
        SCOPED_TRACE(options.RestartRows);
        const TBytes a = EncodeJpeg(options);
        TEncodeOptions other = options;
        other.Quality = 75;
        other.Width = 112;
        const TBytes b = EncodeJpeg(other);
        const size_t n = std::max(Clusters(a), Clusters(b));
        ASSERT_GE(n, 2u);
        ASSERT_LE(n, 4u);
        TCard card(2 * n + 10);
        std::vector<size_t> atA, atB;
        for (size_t i = 0; i < Clusters(a); ++i) atA.push_back(4 + 2 * i);
        for (size_t i = 0; i < Clusters(b); ++i) atB.push_back(5 + 2 * i);
        card.Lay(a, atA);
        card.Lay(b, atB);
        const TDeepRun run = Scan(card.Bytes, true);
        EXPECT_TRUE(run.Whole == Sorted({a, b})) << run.Whole.size() << " whole pictures";
        EXPECT_TRUE(run.Partial.empty());
    }
}

// A picture whose rest is gone is cut where its data ends and kept apart:
// never counted as restored, never with bytes after its own, and it decodes.
TEST(DeepScan, CutOffPicturesGoToPartialAndDecode) {
    for (const TEncodeOptions& options : {kRestarts, kNoRestarts}) {
        const TBytes a = EncodeJpeg(options);
        for (const size_t kept : {size_t{1}, size_t{2}, Clusters(a) / 2, Clusters(a) - 1}) {
            SCOPED_TRACE(std::to_string(options.RestartRows) + " " + std::to_string(kept));
            TCard card(Clusters(a) + 30);
            TBytes head(a.begin(), a.begin() + static_cast<ptrdiff_t>(kept * kCluster));
            card.Lay(head, Runs({{2, kept}}));
            const TDeepRun run = Scan(card.Bytes, true);
            EXPECT_TRUE(run.Whole.empty());
            ASSERT_EQ(run.Partial.size(), 1u);
            EXPECT_EQ(run.Outcome.PicturesSaved, 0);
            EXPECT_EQ(run.Outcome.PicturesPartial, 1);
            const TBytes& p = run.Partial[0];
            ASSERT_GT(p.size(), 2u);
            EXPECT_LE(p.size() - 2, head.size());
            EXPECT_TRUE(std::equal(p.begin(), p.end() - 2, a.begin()));
            EXPECT_EQ(p[p.size() - 2], 0xFF);
            EXPECT_EQ(p[p.size() - 1], 0xD9);
            const TDecodeCheck check = CheckPictureDecodes(p.data(), p.size());
            EXPECT_EQ(check.Result, TDecodeResult::drDamaged) << check.Reason;
            EXPECT_EQ(check.Width, 320u);
        }
    }
}

// Without the deep flag the fragmented card gives what the carver gives.
TEST(DeepScan, TheDefaultScanIsUnchangedOnAFragmentedCard) {
    const TBytes a = EncodeJpeg(kNoRestarts);
    const TBytes b = EncodeJpeg({.Width = 160, .Height = 120});
    TCard card(Clusters(a) + Clusters(b) + 30);
    card.Lay(a, Runs({{2, 3}, {6 + Clusters(b), Clusters(a) - 3}}));
    card.Lay(b, Runs({{5, Clusters(b)}}));
    const TDeepRun run = Scan(card.Bytes, false);
    EXPECT_TRUE(run.Whole == Sorted(CarveInMemory(card.Bytes, 0)));
    EXPECT_TRUE(run.Partial.empty());
    EXPECT_EQ(run.Outcome.PicturesJoined, 0);
}

TEST(DeepScan, BoundaryTestKnowsEntropyCodedData) {
    const struct {
        const char* name;
        TBytes bytes;
        int expectedRestart;
        bool continues;
    } cases[] = {
        {"plain data with stuffing", {0x12, 0xFF, 0x00, 0x34}, -1, true},
        {"a picture start", {0xFF, 0xD8, 0xFF, 0xE0}, -1, false},
        {"a marker entropy-coded data never holds", {0x12, 0xFF, 0xC4, 0x00}, -1, false},
        {"the next restart marker", {0x12, 0xFF, 0xD3, 0x00}, 3, true},
        {"a restart marker out of order", {0x12, 0xFF, 0xD5, 0x00}, 3, false},
        {"the end marker", {0x12, 0xFF, 0xD9, 0xAB, 0xFF, 0xC0}, -1, true},
        {"an emptied cluster", TBytes(100, 0), -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeContinuation(c.bytes.data(), c.bytes.size(), c.expectedRestart), c.continues) << c.name;
}

TEST(DeepScan, UsedRangesMergeAndAnswer) {
    TUsedRanges used;
    used.Add(100, 50);
    used.Add(300, 100);
    used.Add(140, 20);  // overlaps the first: 100..160
    EXPECT_EQ(used.UsedUntil(99), 0u);
    EXPECT_EQ(used.UsedUntil(100), 160u);
    EXPECT_EQ(used.UsedUntil(159), 160u);
    EXPECT_EQ(used.UsedUntil(160), 0u);
    EXPECT_EQ(used.FirstUsedIn(0, 1000), 100u);
    EXPECT_EQ(used.FirstUsedIn(120, 1000), 120u);
    EXPECT_EQ(used.FirstUsedIn(160, 1000), 300u);
    EXPECT_EQ(used.FirstUsedIn(160, 250), 250u);
    used.Add(160, 140);  // closes the gap
    EXPECT_EQ(used.UsedUntil(100), 400u);
}

// A FAT card as a camera leaves it: files written, some deleted, new pictures
// written into the holes, so that they lie in two and three pieces on its
// 2 KiB clusters, whose grid comes from the boot sector.
TEST(DeepScan, PicturesWrittenIntoHolesOfAFatCardComeBack) {
#ifdef _WIN32
    GTEST_SKIP() << "the card is made with Linux's mkfs.fat and mtools";
#endif
    for (const char* tool : {"/usr/sbin/mkfs.fat", "/usr/bin/mcopy", "/usr/bin/mdel"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
    const fs::path folder = FreshTestFolder("orvella_deep_fat");
    const fs::path card = folder / "card.img";
    auto run = [](const std::vector<std::string>& argv) {
        const TProgramResult r = RunProgram(argv);
        ASSERT_EQ(r.ExitStatus, 0) << argv[0] << ": " << r.Stderr;
    };
    auto copyIn = [&](const std::string& name, const TBytes& bytes) {
        WriteAll(folder / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        run({"/usr/bin/env", "MTOOLS_SKIP_CHECK=1", "/usr/bin/mcopy", "-i", card.string(), (folder / name).string(), "::" + name});
    };
    run({"/usr/sbin/mkfs.fat", "-C", "-s", "4", card.string(), "8192"});
    std::mt19937_64 rng(3);
    for (int i = 1; i <= 8; ++i) {
        TBytes filler(16384);
        for (auto& b : filler) b = static_cast<uint8_t>(rng());
        copyIn("f" + std::to_string(i), filler);
    }
    const TBytes withRestarts = EncodeJpeg(kRestarts);
    const TBytes without = EncodeJpeg({.Width = 256, .Height = 200, .Quality = 85});
    const TBytes whole = EncodeJpeg({.Width = 160, .Height = 120});
    run({"/usr/bin/env", "MTOOLS_SKIP_CHECK=1", "/usr/bin/mdel", "-i", card.string(), "::f2", "::f5"});
    copyIn("p1.jpg", withRestarts);  // the holes of f2 and f5, then the free space after f8
    run({"/usr/bin/env", "MTOOLS_SKIP_CHECK=1", "/usr/bin/mdel", "-i", card.string(), "::f7"});
    copyIn("p2.jpg", without);  // the hole of f7, then on after the first
    copyIn("p3.jpg", whole);
    const TBytes image = ReadBytes(card);
    fs::remove_all(folder);

    const TDeepRun plain = Scan(image, false);
    EXPECT_EQ(std::count(plain.Whole.begin(), plain.Whole.end(), withRestarts), 0) << "the first is in one piece";
    EXPECT_EQ(std::count(plain.Whole.begin(), plain.Whole.end(), without), 0) << "the second is in one piece";

    const TDeepRun deep = Scan(image, true);
    EXPECT_TRUE(deep.Whole == Sorted({withRestarts, without, whole})) << deep.Whole.size() << " whole pictures";
    EXPECT_TRUE(deep.Partial.empty());
    EXPECT_EQ(deep.Outcome.PicturesJoined, 2);
}
