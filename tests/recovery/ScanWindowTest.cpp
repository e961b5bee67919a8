#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <vector>

#include "base/Exceptions.h"
#include "recovery/RawVolume.h"
#include "recovery/ScanOutcome.h"
#include "recovery/ScanWindow.h"
#include "support/MemoryDevice.h"

using namespace orvella;
using namespace orvella::test;

namespace {

constexpr int32_t C = 528 * 512;  // a small chunk of whole sectors, so that borders are cheap to reach

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
    return data;
}

struct TWindowFixture {
    // prepare runs before the first read, e.g. to break the device at a
    // given read: reads ahead run on a thread of their own, so a test says
    // which read meets the broken device rather than when.
    explicit TWindowFixture(size_t volumeSize, int32_t chunk = C, std::function<void(TMemoryDevice&)> prepare = {})
        : device(Pattern(volumeSize)) {
        if (prepare) prepare(device);
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        window.SetUp(device, g, chunk);
    }
    // The bytes at volume offset `at`, as the window answers them.
    std::vector<uint8_t> Peek(int32_t scanPos, int32_t n) {
        window.ScanPos = scanPos;
        const uint8_t* p = window.PeekBytes(n);
        return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }
    std::vector<uint8_t> Expected(size_t offset, size_t n) {
        return std::vector<uint8_t>(device.Data.begin() + static_cast<long>(offset),
                                    device.Data.begin() + static_cast<long>(offset + n));
    }
    TMemoryDevice device;
    TScanWindow window;
};

}  // namespace

TEST(ScanWindow, ChunkSizeIsTheLargestWholeNumberOfSectorsUpTo50MiB) {
    const struct {
        uint32_t sector;
        int32_t chunk;
    } cases[] = {{512, 52428800}, {2048, 52428800}, {4096, 52428800}, {2352, 52428432}, {520, 52428480}};
    for (const auto& c : cases) {
        TMemoryDevice device(std::vector<uint8_t>(c.sector * 100, 1), c.sector);
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        TScanWindow window;
        window.SetUp(device, g);
        EXPECT_EQ(window.ChunkSize, c.chunk) << "sector size " << c.sector;
    }
}

TEST(ScanWindow, OneGiBVolumeGivesAChunkShareOf4Point8828125Percent) {
    TMemoryDevice device({});
    device.ZeroTail = 1073741824;
    DISK_GEOMETRY g;
    device.GetGeometry(g);
    TScanWindow window;
    window.SetUp(device, g);
    EXPECT_EQ(window.VolumeSize, 1073741824u);
    EXPECT_EQ(window.ChunkPercent, 4.8828125L);
    EXPECT_EQ(window.ProgressPercent, 4.8828125L);  // the first read counts
}

TEST(ScanWindow, ZeroSizeOrZeroSectorSizeIsRefusedBeforeAnyDivision) {
    TMemoryDevice device(std::vector<uint8_t>(1000));
    TScanWindow window;
    DISK_GEOMETRY zeroSector = GeometryForSize(1000, 512);
    zeroSector.BytesPerSector = 0;
    EXPECT_THROW(window.SetUp(device, zeroSector), Exception);
    DISK_GEOMETRY zeroSize = GeometryForSize(1000, 512);
    zeroSize.Cylinders = 0;
    EXPECT_THROW(window.SetUp(device, zeroSize), Exception);
}

TEST(ScanWindow, PeekBytesServesStitchesAndReadsAheadAtTheBorder) {
    TWindowFixture f(3 * C);

    EXPECT_EQ(f.Peek(C - 4, 4), f.Expected(C - 4, 4));
    EXPECT_FALSE(f.window.NextChunkLoaded) << "the last four bytes of the chunk need no other";

    f.window.ScanPos = C - 3;
    EXPECT_EQ(f.window.PeekBytes(4), f.window.ScanBuffers[0].get()) << "3 + 1 bytes are stitched";
    EXPECT_EQ(f.Peek(C - 3, 4), f.Expected(C - 3, 4));
    EXPECT_EQ(f.device.Reads, 2) << "the second chunk, read ahead, is taken as it is";
    EXPECT_TRUE(f.window.NextChunkLoaded);

    EXPECT_EQ(f.Peek(C - 10, 29), f.Expected(C - 10, 29));
    EXPECT_EQ(f.Peek(C, 5), f.Expected(C, 5));
    EXPECT_EQ(f.Peek(C + 50, 8), f.Expected(C + 50, 8));
    EXPECT_EQ(f.window.ScanPos, C + 50) << "no rebase at 50 bytes past the border";
    EXPECT_EQ(f.window.CurrentBuffer, 1);

    EXPECT_EQ(f.Peek(C + 51, 8), f.Expected(C + 51, 8));
    EXPECT_EQ(f.window.ScanPos, 51) << "rebased at 51 bytes past the border";
    EXPECT_EQ(f.window.CurrentBuffer, 2);
    EXPECT_FALSE(f.window.NextChunkLoaded);
    EXPECT_EQ(f.Peek(C - 1, 2), f.Expected(2 * C - 1, 2)) << "the freed buffer takes the third chunk";
}

TEST(ScanWindow, TheDataEndsWhereTheLastReadStopped) {
    {
        SCOPED_TRACE("volume shorter than a chunk");
        TWindowFixture f(1000);
        EXPECT_EQ(f.Peek(996, 4), f.Expected(996, 4));
        EXPECT_FALSE(f.window.DataUsedUp());
        EXPECT_TRUE(f.Peek(997, 4).empty());
        EXPECT_TRUE(f.window.DataUsedUp());
        EXPECT_EQ(f.window.LastReadCount, 0u);
    }
    {
        SCOPED_TRACE("volume of exactly one chunk: the read after it delivers nothing");
        TWindowFixture f(C);
        const long double before = f.window.ProgressPercent;
        EXPECT_EQ(f.Peek(C - 4, 4), f.Expected(C - 4, 4));
        EXPECT_TRUE(f.Peek(C - 3, 4).empty());
        EXPECT_TRUE(f.window.DataUsedUp());
        EXPECT_EQ(f.window.ProgressPercent, before + f.window.ChunkPercent) << "an empty read still counts";
    }
    {
        SCOPED_TRACE("a look ahead past the end ends nothing");
        TWindowFixture f(1000);
        f.window.ScanPos = 990;
        EXPECT_EQ(f.window.TryPeekBytes(35), nullptr);
        EXPECT_FALSE(f.window.DataUsedUp());
    }
}

TEST(ScanWindow, UnreadableSectorsReadAsZerosAndTheScanGoesOn) {
    TMemoryDevice device(Pattern(3 * C));
    device.BadSectors = {10, 11, 600};  // two in the first chunk, one in the second
    DISK_GEOMETRY g;
    device.GetGeometry(g);
    TScanWindow window;
    window.SetUp(device, g, C);

    window.ScanPos = 10 * 512 - 2;
    const uint8_t* p = window.PeekBytes(4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), (std::vector<uint8_t>{device.Data[10 * 512 - 2], device.Data[10 * 512 - 1], 0, 0}));
    window.ScanPos = 12 * 512;
    EXPECT_EQ(*window.PeekBytes(1), device.Data[12 * 512]) << "good sectors after the bad ones are read";
    EXPECT_EQ(window.UnreadableSectors(), 2u);
    window.ScanPos = C;
    window.PeekBytes(1);
    EXPECT_EQ(window.UnreadableSectors(), 3u);
}

TEST(OpenRawVolume, ResultCodesForMissingEmptyAndOrdinaryImages) {
    const std::string dir = ::testing::TempDir();
    const std::string empty = dir + "/orvella_empty.img", odd = dir + "/orvella_odd.img";
    { FILE* f = fopen(empty.c_str(), "wb"); fclose(f); }
    { FILE* f = fopen(odd.c_str(), "wb"); fwrite("0123456789", 1, 10, f); fclose(f); }
    TRawVolume volume;
    EXPECT_EQ(OpenRawVolume(dir + "/no_such_image", 512, volume), orCannotOpen);
    EXPECT_EQ(volume.Handle, nullptr);
    EXPECT_EQ(OpenRawVolume(dir, 512, volume), orCannotOpen) << "a folder is no volume";
    EXPECT_EQ(OpenRawVolume(empty, 512, volume), orNoMedium);
    EXPECT_EQ(OpenRawVolume(odd, 512, volume), orOpened);
    const DISK_GEOMETRY& g = volume.Geometry;
    EXPECT_EQ(static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector, 10u);
    remove(empty.c_str());
    remove(odd.c_str());
}

TEST(ScanWindow, RepositionServesHeldChunksWithoutReadingAndReadsOthersAgain) {
    TWindowFixture f(4 * C);
    f.window.HoldFrom(C - 10);  // a picture starts before the border: its chunk is kept
    EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(C + 60, 4));  // rebased: the second chunk is current
    ASSERT_EQ(f.window.ChunkBase, static_cast<uint64_t>(C));
    const int reads = f.device.Reads;
    const long double progress = f.window.ProgressPercent;

    f.window.Reposition(C - 10);  // the first chunk is still in the other buffer
    EXPECT_EQ(f.device.Reads, reads);
    EXPECT_EQ(f.window.VolumeOffset(), static_cast<uint64_t>(C - 10));
    EXPECT_EQ(f.Peek(f.window.ScanPos, 20), f.Expected(C - 10, 20)) << "across the border, still without a read";
    EXPECT_EQ(f.device.Reads, reads);

    EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(C + 60, 4));
    EXPECT_EQ(f.Peek(2 * C + 100 - static_cast<int32_t>(f.window.ChunkBase), 4), f.Expected(2 * C + 100, 4));
    f.window.Reposition(300);  // no buffer holds the first chunk any more
    EXPECT_EQ(f.Peek(f.window.ScanPos, 8), f.Expected(300, 8));
    EXPECT_GT(f.window.ProgressPercent, progress) << "the third chunk was new";
    const long double afterThird = f.window.ProgressPercent;
    EXPECT_EQ(f.Peek(C - 2, 4), f.Expected(C - 2, 4)) << "the second chunk read again";
    EXPECT_EQ(f.window.ProgressPercent, afterThird) << "chunks read again add no progress";
}

// A card pulled out of its reader answers every read with an error; a file
// cut short answers fewer bytes. Neither may be scanned on as bad sectors.
TEST(ScanWindow, ASourceThatIsGoneOrShorterEndsTheScanWithAReason) {
    struct TCase {
        const char* name;
        std::function<void(TMemoryDevice&)> breakIt;
        bool osError;
    };
    const TCase cases[] = {
        {"every read says no device", [](TMemoryDevice& d) { d.FailEveryReadWith = kErrorDeviceGone; }, true},
        {"every read fails and the size cannot be had",
         [](TMemoryDevice& d) {
             d.FailEveryReadWith = kErrorBadSector;
             d.SizeNow = [](uint64_t&, int& error) { error = kErrorNoSuchDevice; return false; };
         },
         true},
        {"every read fails and the size dropped",
         [](TMemoryDevice& d) {
             d.FailEveryReadWith = kErrorBadSector;
             d.SizeNow = [](uint64_t& size, int&) { size = C; return true; };
         },
         false},
        {"the file became shorter", [](TMemoryDevice& d) { d.Data.resize(C + 1000); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int reads = 1;  // the first chunk reads fine; the device breaks as the second is read (ahead)
        TWindowFixture f(3 * C, C, [&c](TMemoryDevice& d) {
            d.OnRead = [&c, &d] {
                if (d.Reads == 2) c.breakIt(d);
            };
        });
        try {
            f.Peek(C - 2, 4);
            ADD_FAILURE() << "the scan went on";
        } catch (const EScanFailure& e) {
            EXPECT_EQ(e.Failure().Failure, c.osError ? TScanFailure::sfSourceGone : TScanFailure::sfSourceShorter)
                << e.what();
        }
        EXPECT_LE(f.device.Reads - reads, 2) << "no rescue of a source that is gone";
        EXPECT_EQ(f.window.UnreadableSectors(), 0u);
    }
}

// A stick pulled out mid-scan may go on claiming its size while every read
// fails; sectors read fine before fail as well then, and none of the failed
// reads is a bad sector.
TEST(ScanWindow, ADeviceThatStopsAnsweringIsGoneNotFullOfBadSectors) {
    TWindowFixture f(3 * C, C, [](TMemoryDevice& d) {
        d.OnRead = [&d] {
            if (d.Reads == 2) d.FailEveryReadWith = kErrorBadSector;  // from the second chunk on
        };
    });
    try {
        f.Peek(C - 2, 4);
        ADD_FAILURE() << "the scan went on";
    } catch (const EScanFailure& e) {
        EXPECT_EQ(e.Failure().Failure, TScanFailure::sfSourceGone) << e.what();
    }
    EXPECT_EQ(f.window.UnreadableSectors(), 0u);

    // A damaged area beside sectors that still read is counted.
    TWindowFixture damaged(3 * C, C, [](TMemoryDevice& d) { d.BadSectors = {C / 512 + 1, C / 512 + 2}; });
    damaged.Peek(C - 2, 4);
    EXPECT_EQ(damaged.window.UnreadableSectors(), 2u);
}

// An image whose size is no multiple of its sector size still fails and is
// rescued in whole sectors; its last, partial sector is one sector.
TEST(ScanWindow, BadSectorsOfAnOddSizedImageAreCountedInItsSectorSize) {
    for (uint32_t sector : {512u, 4096u}) {
        TMemoryDevice device(Pattern(40 * sector + 3), sector);
        device.BadSectors = {7, 40};
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        ASSERT_EQ(g.BytesPerSector, 1u) << "the geometry alone would count single bytes";
        TScanWindow window;
        window.SetUp(device, g, C);
        EXPECT_EQ(window.UnreadableSectors(), 2u) << "sector size " << sector;
        EXPECT_LE(device.Reads, 2 + 41 + 1) << "rescued sector by sector (and one read proving the source is there), "
                                               "not byte by byte";
        window.ScanPos = 8 * static_cast<int32_t>(sector);
        EXPECT_EQ(*window.PeekBytes(1), device.Data[8 * sector]);
    }
}

TEST(ScanWindow, ABadSectorReadAgainAfterRepositionCountsOnce) {
    TWindowFixture f(3 * C, C, [](TMemoryDevice& d) { d.BadSectors = {2 * C / 512 + 3}; });
    f.Peek(2 * C + 10 - static_cast<int32_t>(f.window.ChunkBase), 4);
    f.Peek(2 * C + 100 - static_cast<int32_t>(f.window.ChunkBase), 4);
    f.window.Reposition(C + 5);
    f.Peek(2 * C + 100 - static_cast<int32_t>(f.window.ChunkBase), 4);
    EXPECT_EQ(f.window.UnreadableSectors(), 1u);
}

// A large bad area takes minutes to read sector by sector: a cancel must not wait for it.
TEST(ScanWindow, CancelStopsTheRescueOfBadSectors) {
    TMemoryDevice device(Pattern(2 * C));
    for (uint64_t s = 0; s < 2 * C / 512; ++s) device.BadSectors.insert(s);
    std::atomic<bool> abort{false};
    device.OnRead = [&] {
        if (device.Reads == 20) abort = true;
    };
    DISK_GEOMETRY g;
    device.GetGeometry(g);
    TScanWindow window;
    window.SetUp(device, g, C, &abort);
    EXPECT_LE(device.Reads, 21);
    EXPECT_LT(window.UnreadableSectors(), 20u);
}
