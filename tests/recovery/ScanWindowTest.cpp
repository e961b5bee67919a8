#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "base/Exceptions.h"
#include "recovery/RawVolume.h"
#include "recovery/ScanOutcome.h"
#include "recovery/ScanWindow.h"
#include "support/MemoryDevice.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// A small buffer (and chunk) of whole sectors, so that borders are cheap to reach.
constexpr int32_t C = 528 * 512;

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 % 251);
    return data;
}

// Reads ahead run on a thread of their own, so a test asks how often a given
// buffer was read rather than how many reads happened by a given moment.
class TCountingDevice : public TMemoryDevice {
public:
    using TMemoryDevice::TMemoryDevice;
    int ReadsAt(uint64_t offset) {
        std::lock_guard<std::mutex> lock(mutex_);
        return reads_[offset];
    }
    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++reads_[offset];
        }
        return TMemoryDevice::ReadAt(offset, buffer, length, error);
    }

private:
    std::mutex mutex_;
    std::map<uint64_t, int> reads_;
};

struct TWindowFixture {
    // prepare runs before the first read, e.g. to break the device at a
    // given read: the reads run in volume order on one thread, so a test says
    // which read meets the broken device rather than when. chunk is both the
    // chunk and the buffer unless buffer is given.
    explicit TWindowFixture(size_t volumeSize, int32_t chunk = C, std::function<void(TMemoryDevice&)> prepare = {},
                            int32_t buffer = 0)
        : device(Pattern(volumeSize)) {
        if (prepare) prepare(device);
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        window.SetUp(device, g, chunk, nullptr, buffer);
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
    TCountingDevice device;
    TScanWindow window;
};

}  // namespace

TEST(ScanWindow, ChunksAndBuffersAreTheLargestWholeNumbersOfSectorsUpTo50And2MiB) {
    const struct {
        uint32_t sector;
        int32_t chunk;
        int32_t buffer;
    } cases[] = {{512, 52428800, 2097152},   {2048, 52428800, 2097152},  {4096, 52428800, 2097152},
                 {65536, 52428800, 2097152}, {2352, 52428432, 2095632}, {520, 52428480, 2096640}};
    for (const auto& c : cases) {
        TMemoryDevice device(std::vector<uint8_t>(c.sector * 100, 1), c.sector);
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        TScanWindow window;
        window.SetUp(device, g);
        EXPECT_EQ(window.ChunkSize, c.chunk) << "sector size " << c.sector;
        EXPECT_EQ(window.BufferSize, c.buffer) << "sector size " << c.sector;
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

TEST(ScanWindow, PeekBytesServesStitchesAndTakesTheNextBufferAtTheBorder) {
    TWindowFixture f(3 * C);
    const long double oneChunk = f.window.ChunkPercent;

    EXPECT_EQ(f.Peek(C - 4, 4), f.Expected(C - 4, 4));
    EXPECT_EQ(f.window.ProgressPercent, oneChunk) << "the last four bytes of the buffer need no other";

    EXPECT_EQ(f.Peek(C - 3, 4), f.Expected(C - 3, 4)) << "3 + 1 bytes, stitched";
    EXPECT_EQ(f.window.ProgressPercent, 2 * oneChunk) << "the second buffer is taken";
    EXPECT_EQ(f.device.ReadsAt(C), 1) << "the second buffer, read ahead, is taken as it is";

    EXPECT_EQ(f.Peek(C - 10, 29), f.Expected(C - 10, 29));
    EXPECT_EQ(f.Peek(C, 5), f.Expected(C, 5));
    EXPECT_EQ(f.Peek(C + 50, 8), f.Expected(C + 50, 8));
    EXPECT_EQ(f.window.ScanPos, C + 50) << "no rebase at 50 bytes past the border";
    EXPECT_EQ(f.window.BufferBase, 0u);

    EXPECT_EQ(f.Peek(C + 51, 8), f.Expected(C + 51, 8));
    EXPECT_EQ(f.window.ScanPos, 51) << "rebased at 51 bytes past the border";
    EXPECT_EQ(f.window.BufferBase, static_cast<uint64_t>(C));
    EXPECT_EQ(f.Peek(C - 1, 2), f.Expected(2 * C - 1, 2)) << "and on into the third buffer";
    EXPECT_NEAR(static_cast<double>(f.window.ProgressPercent), static_cast<double>(3 * oneChunk), 1e-9);
}

// Progress goes up a chunk at a time however many buffers a chunk takes, and
// also where chunks and buffers do not line up.
TEST(ScanWindow, ProgressCountsAChunkWhenTheScanComesToTheBufferWithItsFirstByte) {
    const struct {
        int32_t chunk;
        std::vector<long double> chunksAtBuffer;  // after taking buffer 0, 1, 2, ...
    } cases[] = {
        {3 * C, {1, 1, 1, 2, 2, 2, 3}},
        {5 * C / 2, {1, 1, 2, 2, 2, 3, 3}},
        {C, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("chunk " + std::to_string(c.chunk));
        int published = 0;
        TMemoryDevice device(Pattern(7 * C));
        DISK_GEOMETRY g;
        device.GetGeometry(g);
        TScanWindow window;
        window.OnChunkRead = [&] { ++published; };
        window.SetUp(device, g, c.chunk, nullptr, C);
        ASSERT_EQ(window.BufferSize, C);
        for (size_t b = 0; b < c.chunksAtBuffer.size(); ++b) {
            window.Reposition(b * C + 100);
            ASSERT_NE(window.PeekBytes(1), nullptr);
            EXPECT_NEAR(static_cast<double>(window.ProgressPercent),
                        static_cast<double>(c.chunksAtBuffer[b] * window.ChunkPercent), 1e-9)
                << "buffer " << b;
            EXPECT_EQ(published, static_cast<int>(c.chunksAtBuffer[b])) << "buffer " << b;
        }
        window.Reposition(100);
        window.Reposition(6 * C + 100);
        EXPECT_NEAR(static_cast<double>(window.ProgressPercent),
                    static_cast<double>(c.chunksAtBuffer.back() * window.ChunkPercent), 1e-9)
            << "buffers taken again add nothing";
    }
}

TEST(ScanWindow, TheDataEndsWhereTheLastReadStopped) {
    {
        SCOPED_TRACE("volume shorter than a chunk");
        TWindowFixture f(1000);
        EXPECT_EQ(f.Peek(996, 4), f.Expected(996, 4));
        EXPECT_FALSE(f.window.DataUsedUp());
        EXPECT_TRUE(f.Peek(997, 4).empty());
        EXPECT_TRUE(f.window.DataUsedUp());
        EXPECT_EQ(f.window.CurrentDataLimit(), 0);
        EXPECT_TRUE(f.Peek(0, 4).empty()) << "once used up, nothing more is served";
    }
    {
        SCOPED_TRACE("volume of exactly one chunk: the read after it delivers nothing");
        TWindowFixture f(C);
        const long double before = f.window.ProgressPercent;
        EXPECT_EQ(f.Peek(C - 4, 4), f.Expected(C - 4, 4));
        EXPECT_TRUE(f.Peek(C - 3, 4).empty());
        EXPECT_TRUE(f.window.DataUsedUp());
        EXPECT_EQ(f.window.ProgressPercent, before + f.window.ChunkPercent) << "a buffer past the data still counts";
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

// The ring holds a few buffers: going back to one of them reads nothing, going
// back further reads again, and neither adds progress.
TEST(ScanWindow, RepositionServesBuffersTheRingHoldsAndReadsOthersAgain) {
    constexpr int32_t kRing = TScanWindowRing::kSlots;
    TWindowFixture f((kRing + 4) * C);
    f.window.HoldFrom(C - 10);  // a picture starts before the border: its buffer is kept
    EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(C + 60, 4));  // rebased: the second buffer is current
    ASSERT_EQ(f.window.BufferBase, static_cast<uint64_t>(C));
    EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(2 * C + 60, 4));
    EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(3 * C + 60, 4));
    ASSERT_EQ(f.window.BufferBase, static_cast<uint64_t>(3 * C));
    const long double progress = f.window.ProgressPercent;

    f.window.Reposition(C - 10);  // the first buffer was kept
    EXPECT_EQ(f.window.VolumeOffset(), static_cast<uint64_t>(C - 10));
    EXPECT_EQ(f.Peek(f.window.ScanPos, 20), f.Expected(C - 10, 20)) << "across the border too";
    EXPECT_EQ(f.device.ReadsAt(0), 1);
    EXPECT_EQ(f.device.ReadsAt(C), 1);

    f.window.HoldFrom(TScanWindow::kNothingHeld);
    const uint64_t farOn = static_cast<uint64_t>(kRing) * C + 5;  // its buffer takes the first one's slot
    f.window.Reposition(farOn);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 8), f.Expected(farOn, 8));
    EXPECT_GT(f.window.ProgressPercent, progress) << "that buffer was new";
    const long double afterIt = f.window.ProgressPercent;
    f.window.Reposition(300);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 8), f.Expected(300, 8));
    EXPECT_EQ(f.device.ReadsAt(0), 2) << "read again";
    EXPECT_EQ(f.Peek(C - 2, 4), f.Expected(C - 2, 4));
    EXPECT_EQ(f.window.ProgressPercent, afterIt) << "buffers read again add no progress";
}

// A picture being copied keeps its first buffer only as long as the ring has
// room: once the scan is a whole ring further on, going back reads it again.
TEST(ScanWindow, AHeldBufferStaysUntilTheScanNeedsItsSlot) {
    constexpr int32_t kRing = TScanWindowRing::kSlots;
    TWindowFixture f((kRing + 4) * C);
    f.window.HoldFrom(100);
    for (int32_t b = 1; b < kRing; ++b) EXPECT_EQ(f.Peek(C + 60, 4), f.Expected(static_cast<size_t>(b) * C + 60, 4));
    f.window.Reposition(102);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 4), f.Expected(102, 4));
    EXPECT_EQ(f.device.ReadsAt(0), 1) << "kept while the scan went through the rest of the ring";

    for (int32_t b = 1; b <= kRing; ++b) f.window.Reposition(static_cast<uint64_t>(b) * C + 60);
    f.window.Reposition(102);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 4), f.Expected(102, 4));
    EXPECT_EQ(f.device.ReadsAt(0), 2) << "its slot went to the buffer a ring further on";
}

// The scan goes to and fro over many buffers (a carver going back to dropped
// pictures) while the ring reads ahead on its own thread: every answer is the
// volume's bytes, also after reading ahead has stopped.
TEST(ScanWindow, EveryAnswerIsTheVolumesBytesWhileTheScanGoesToAndFro) {
    constexpr int32_t kBuffer = 257 * 1024;
    TWindowFixture f(40 * kBuffer + 777, 3 * kBuffer, {}, kBuffer);
    std::mt19937_64 rng(5);
    uint64_t held = TScanWindow::kNothingHeld;
    for (int step = 0; step < 4000; ++step) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % (rng() % 8 == 0 ? TScanWindow::kMaxRequest : 40));
        const uint64_t at = f.window.VolumeOffset();
        if (at + static_cast<uint64_t>(n) > f.device.Data.size()) {
            f.window.Reposition(rng() % f.device.Data.size() / 2);
            continue;
        }
        const std::vector<uint8_t> got = f.Peek(f.window.ScanPos, n);
        ASSERT_EQ(got, f.Expected(at, static_cast<size_t>(n))) << "step " << step << " at " << at;
        switch (rng() % 16) {
            case 0: held = at; f.window.HoldFrom(held); break;
            case 1: held = TScanWindow::kNothingHeld; f.window.HoldFrom(held); break;
            case 2: f.window.Reposition(held != TScanWindow::kNothingHeld ? held + 2 : at / 2); break;
            default: f.window.ScanPos += static_cast<int32_t>(rng() % TScanWindow::kMaxRequest); break;
        }
    }
    f.window.StopReading();
    f.window.Reposition(5 * kBuffer - 3);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 100), f.Expected(5 * kBuffer - 3, 100)) << "read on the scan's own thread";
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
    constexpr int32_t kRing = TScanWindowRing::kSlots;
    TWindowFixture f((kRing + 4) * C, C, [](TMemoryDevice& d) { d.BadSectors = {3}; });
    const int readsOfTheFirstBuffer = f.device.ReadsAt(0);
    f.window.Reposition(static_cast<uint64_t>(kRing) * C);  // its buffer takes the first one's slot
    EXPECT_EQ(f.Peek(f.window.ScanPos, 4), f.Expected(static_cast<size_t>(kRing) * C, 4));
    f.window.Reposition(5);
    EXPECT_EQ(f.Peek(f.window.ScanPos, 4), f.Expected(5, 4));
    EXPECT_GT(f.device.ReadsAt(0), readsOfTheFirstBuffer) << "read again";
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
