/*
 * Drives the recovery worker over a volume held in memory, with the chunk size shrunk so a few
 * hundred kilobytes span several chunks. TRecordingWindow records every status, progress position
 * and the final outcome. The tests cover a completed run, sources that cannot be opened,
 * cancelling, a write error, bad sectors, and a source that vanishes or shrinks partway through.
 * OnProgress and OnRead hooks break things at a chosen progress report or read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestWorker.h"
#include "platform/Privilege.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// 528 × 512 = 270336 bytes, a whole number of sectors.
constexpr int32_t kChunk = 528 * 512;

struct TRunFixture : ::testing::Test {
    void SetUp() override {
        // The pid-named folder is cleared both before and after each test, so runs never see each
        // other's numbered files.
        target = fs::path(::testing::TempDir()) / ("orvella_run_" + std::to_string(::getpid()));
        fs::remove_all(target);
        std::mt19937_64 rng(9);
        pictures = {MakeJpeg(TStartSegment::Exif, 20000, rng), MakeJpeg(TStartSegment::Jfif, 30000, rng),
                    MakeJpeg(TStartSegment::Xmp, 10000, rng)};
        // The second picture straddles the first chunk border.
        const size_t gap = kChunk - 1000 - pictures[0].size() - 10000;
        // gapStart is where the quiet bytes after picture 0 begin, which is where the bad-sector
        // test puts its sector.
        gapStart = 1000 + pictures[0].size();
        // The gap is sized so that picture 1 starts 10000 bytes before the first chunk border at
        // 270336. Being 30000 bytes long, it runs about 20000 bytes past that border.
        volume = Concat({QuietBytes(1000, rng), pictures[0], QuietBytes(gap, rng), pictures[1], TBytes(5000, 0),
                         pictures[2], QuietBytes(3000, rng)});
        // Rounds up to whole sectors; a length of 1000, for example, becomes 1024.
        volume.resize((volume.size() + 511) / 512 * 512);
    }
    void TearDown() override { fs::remove_all(target); }

    // The chunk size must be overridden before Start, or the layout above would not cross any
    // chunk border.
    void Run(TTestRecoveryThread& worker) {
        worker.ChunkSizeOverride = kChunk;
        worker.Start();
        worker.WaitFor();
    }
    TBytes FileBytes(const std::string& name) { return ReadBytes(target / name); }
    // Lists only the top level of the folder; a folder that was never made gives an empty list.
    std::vector<std::string> FolderContents() {
        std::vector<std::string> names;
        if (fs::exists(target))
            for (const auto& e : fs::directory_iterator(target)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path target;
    size_t gapStart = 0;
    std::vector<TBytes> pictures;
    TBytes volume;
    TRecordingWindow window;
};

}  // namespace

// The expected events fix the exact order of the status and timer calls. The positions must start
// at 0 and end at 100.
TEST_F(TRunFixture, ACompletedScanSavesNumberedPicturesAndReportsInOrder) {
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, RequestInto(target));
    Run(worker);

    EXPECT_EQ(worker.RestoredCount.load(), 3);
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FileBytes(std::to_string(i + 1) + ".jpg"), pictures[i]);
    EXPECT_EQ(window.Events,
              (std::vector<std::string>{"running", "StartTimer", "Recovering...", "ScanEnded", "StopTimer",
                                        "Recovery completed", "ResetRecoverButton", "stopped"}));
    ASSERT_TRUE(window.Outcome);
    EXPECT_TRUE(window.Outcome->Completed());
    EXPECT_EQ(window.Outcome->PicturesSaved, 3);
    ASSERT_GE(window.Positions.size(), 3u);
    EXPECT_EQ(window.Positions.front(), 0);
    EXPECT_EQ(window.Positions.back(), 100);
}

// No device is given here; the worker is handed the open result and the system error directly, so
// the test never reads anything.
TEST_F(TRunFixture, AVolumeThatCannotBeOpenedOrHasNoMediumIsReportedAndNothingIsRead) {
    const struct {
        uint8_t result;
        TScanFailure failure;
    } cases[] = {{orCannotOpen, TScanFailure::sfCannotOpenSource}, {orNoMedium, TScanFailure::sfNoMedium}};
    for (const auto& c : cases) {
        TRecordingWindow w;
        TScanRequest request = RequestInto(target);
        request.ShutdownWhenDone = true;  // must not power off after a failed open
        TTestRecoveryThread worker(w, nullptr, std::move(request), c.result, kErrorAccessDenied);
        worker.Start();
        worker.WaitFor();
        // AbortRequested ends up set even though nobody cancelled, and the event list holds an
        // abort pass before the failure notice.
        EXPECT_TRUE(worker.AbortRequested.load());
        const std::string notice = "notice " + std::to_string(static_cast<int>(c.failure));
        // The last status names the failure, not an abort nobody asked for.
        EXPECT_EQ(w.Events, (std::vector<std::string>{"running", "StartTimer", "Recovering...", "StopTimer",
                                                      "Operation aborted.", "ResetRecoverButton", "stopped",
                                                      "Recovery failed", "ResetRecoverButton", "stopped", notice,
                                                      "ScanEnded", "StopTimer", "Recovery failed",
                                                      "ResetRecoverButton", "stopped"}));
        ASSERT_TRUE(w.Outcome);
        EXPECT_TRUE(w.Outcome->Failed());
        EXPECT_EQ(w.Outcome->Failure, c.failure);
        EXPECT_EQ(w.Outcome->SystemError, kErrorAccessDenied);
        EXPECT_TRUE(w.Outcome->SourceUnopened());
        // A failed open leaves no output folder behind.
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(TRunFixture, CancelDropsThePictureInProgressAndReportsAbort) {
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, RequestInto(target));
    // The scan takes the second chunk while it copies the picture across the first border.
    window.OnProgress = [&] {
        // The third position report is the one made while picture 1 is being copied across the
        // first chunk border.
        if (window.Positions.size() == 3) worker.AbortRequested = true;
    };
    Run(worker);

    EXPECT_EQ(FolderContents(), std::vector<std::string>{"1.jpg"});
    EXPECT_EQ(window.Events[window.Events.size() - 3], "Operation aborted.");
    EXPECT_TRUE(window.Outcome && window.Outcome->Cancelled());
    // Only 1.jpg survives; the half-copied second picture is dropped.
    EXPECT_EQ(window.Positions.back(), 0) << "the bar goes back to empty";
}

TEST_F(TRunFixture, AWriteErrorEndsTheRunAsAFailureAndKeepsWhatWasSaved) {
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, RequestInto(target));
    // Once the first picture is saved, it is taken aside and the output
    // folder removed under the open scan: nothing more can be made in it.
    const fs::path kept = target.string() + ".kept";
    bool removed = false;
    window.OnProgress = [&] {
        if (window.Positions.size() != 3) return;
        // The saved picture is moved aside before the folder is removed, and a plain file then
        // takes the folder's path.
        fs::create_directories(kept);
        fs::rename(target / "1.jpg", kept / "1.jpg");
        std::error_code ec;
        removed = fs::remove(target, ec);
        if (removed) std::ofstream(target) << "in the way";
    };
    Run(worker);
    const TBytes first = ReadBytes(kept / "1.jpg");
    fs::remove_all(kept);
    // The removal can fail while the worker holds the folder open; the test is skipped in that
    // case.
    if (!removed) GTEST_SKIP() << "this system keeps a folder that a program holds open from being removed";

    EXPECT_EQ(worker.RestoredCount.load(), 1);
    EXPECT_EQ(first, pictures[0]);
    std::string inTheWay;
    std::getline(std::ifstream(target), inTheWay);
    EXPECT_EQ(inTheWay, "in the way") << "nothing is written through the path once the folder is gone";
    EXPECT_EQ(window.Events[window.Events.size() - 3], "Recovery failed");
    ASSERT_TRUE(window.Outcome);
    EXPECT_EQ(window.Outcome->Failure, TScanFailure::sfCannotSavePicture);
    // The failure names 2.jpg, the next number after the one saved picture.
    EXPECT_EQ(window.Outcome->Path, (target / "2.jpg").string());
    EXPECT_NE(window.Outcome->SystemError, 0);
    EXPECT_EQ(window.Outcome->PicturesSaved, 1);
}

TEST_F(TRunFixture, BadSectorsAreCountedAndThePicturesAroundThemStillComeBack) {
    TMemoryDevice device(volume);
    // The gap is hundreds of kilobytes long, so two sectors past its start still lies between
    // pictures 0 and 1.
    device.BadSectors = {gapStart / 512 + 2};  // between the first and the second picture
    TTestRecoveryThread worker(window, &device, RequestInto(target));
    Run(worker);
    ASSERT_TRUE(window.Outcome);
    EXPECT_EQ(window.Outcome->UnreadableSectors, 1u);
    EXPECT_EQ(worker.RestoredCount.load(), 3);
    EXPECT_EQ(window.Events[window.Events.size() - 3], "Recovery completed");
}

// Pulled out or cut short in the middle of a scan: the run fails with the
// reason, keeps what it saved, and never says "completed".
TEST_F(TRunFixture, ASourceThatVanishesOrShrinksMidScanEndsAsAFailure) {
    // Zero-filling to three chunks leaves more to read after the break, so stopping early can be
    // seen.
    volume.resize(3 * kChunk, 0);
    const struct {
        const char* name;
        std::function<void(TMemoryDevice&)> breakIt;
        TScanFailure failure;
        uint64_t endsAt;
    } cases[] = {
        {"vanished", [](TMemoryDevice& d) { d.FailEveryReadWith = kErrorDeviceGone; }, TScanFailure::sfSourceGone, 0},
        {"shrunk", [](TMemoryDevice& d) { d.Data.resize(kChunk + 512); }, TScanFailure::sfSourceShorter,
         kChunk + 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(target);
        TRecordingWindow w;
        TMemoryDevice device(volume);
        TTestRecoveryThread worker(w, &device, RequestInto(target));
        device.OnRead = [&] {
            // Reads run ahead of the scan, so the second read is the second chunk being fetched.
            if (device.Reads == 2) c.breakIt(device);  // as the second chunk is read (ahead)
        };
        Run(worker);
        EXPECT_EQ(w.Events[w.Events.size() - 3], "Recovery failed");
        ASSERT_TRUE(w.Outcome);
        EXPECT_EQ(w.Outcome->Failure, c.failure);
        // SourceEnd is 0 when the source vanished, and kChunk + 512 = 270848 when it shrank.
        // SourceSize keeps the original 3 × 270336 = 811008.
        EXPECT_EQ(w.Outcome->SourceEnd, c.endsAt);
        if (c.endsAt != 0) {
            EXPECT_EQ(w.Outcome->SourceSize, volume.size());
        }
        // Picture 1 needs bytes from the second chunk, so only 1.jpg is saved in both cases.
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"1.jpg"});
        // The worker stops soon after the break instead of retrying through the rest of the
        // volume.
        EXPECT_LT(device.Reads, 10);
    }
}
