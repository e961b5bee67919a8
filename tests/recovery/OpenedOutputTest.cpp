// The worker writes into the output folder the front end judged and opened,
// whatever its path or its date folders lead to meanwhile (symbolic links and
// mounts are POSIX's to make here).

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestWorker.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPath.h"
#include "recovery/OutputFolder.h"
#include "recovery/PictureSaver.h"
#include "support/JpegBuilder.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kChunk = 528 * 512;  // one picture to a chunk

struct OpenedOutput : ::testing::Test {
    void SetUp() override {
        base = FreshTestFolder("orvella_opened_output");
        out = base / "x" / "out";
        elsewhere = base / "source";  // stands for the scanned drive
        fs::create_directories(out);
        fs::create_directories(elsewhere / "out");
        // Three camera pictures of three days, each in a chunk of its own.
        std::mt19937_64 rng(5);
        for (const char* day : {"2014:05:17 10:00:00", "2015:06:18 11:00:00", "2016:07:19 12:00:00"})
            pictures.push_back(MakeExifJpeg({"Canon", "", day}, rng));
        for (const TBytes& picture : pictures) {
            TBytes chunk = Concat({QuietBytes(512, rng), picture});
            chunk.resize(kChunk, 0);
            volume.insert(volume.end(), chunk.begin(), chunk.end());
        }
    }
    void TearDown() override {
        // Lazily where something still holds it: no test leaves a mount behind.
        if (!mountPoint.empty() && umount(mountPoint.c_str()) != 0) umount2(mountPoint.c_str(), MNT_DETACH);
        fs::remove_all(base);
    }

    // The request as a front end makes it: the folder prepared (judged,
    // proved writable and opened) before the scan starts.
    TScanRequest OpenedRequest() {
        TScanRequest request = RequestInto(out, TSortMode::smDay);
        std::string problem;
        const TFolderVerdict verdict = PrepareOutputFolder(out.string(), "memory", TSortMode::smDay,
                                                           request.TargetFolder, problem,
                                                           [](const std::string&) { return std::string(); });
        EXPECT_EQ(verdict, TFolderVerdict::fvReady) << problem;
        return request;
    }
    static void Run(TTestRecoveryThread& worker) {
        worker.ChunkSizeOverride = kChunk;
        worker.Start();
        worker.WaitFor();
    }
    // The run ended at the refused date folder, naming it; the picture
    // before it stays and nothing went elsewhere.
    void ExpectRefused(const TTestRecoveryThread& worker, const fs::path& dateFolder, TFolderRefusal refusal) {
        EXPECT_EQ(worker.RestoredCount.load(), 1);
        EXPECT_EQ(window.Events[window.Events.size() - 3], "Recovery failed");
        ASSERT_TRUE(window.Outcome);
        EXPECT_EQ(window.Outcome->Failure, TScanFailure::sfFolderRefused);
        EXPECT_EQ(window.Outcome->Refusal, refusal);
        EXPECT_EQ(window.Outcome->Path, dateFolder.string());
        EXPECT_TRUE(FilesBelow(elsewhere).empty());
        EXPECT_TRUE(fs::exists(out / "2014-05-17" / "1.jpg")) << "what was saved stays";
    }
    static std::vector<std::string> FilesBelow(const fs::path& folder) {
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_directory()) files.push_back(fs::relative(e.path(), folder).generic_string());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path base, out, elsewhere;
    std::vector<TBytes> pictures;
    TBytes volume;
    TRecordingWindow window;
    std::string mountPoint;
};

}  // namespace

TEST_F(OpenedOutput, AFolderSwappedForALinkWhileTheScanRunsGetsNoPicture) {
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, OpenedRequest());
    // When the second chunk is taken, the first picture is saved and the
    // second not yet found; then the folder above the output folder makes
    // way for a link to the source. (The progress report comes from the
    // worker at that very point; reads run ahead on a thread of their own.)
    bool swapped = false;
    window.OnProgress = [&] {
        if (swapped || worker.RestoredCount.load() != 1) return;
        fs::rename(base / "x", base / "x.old");
        fs::create_directory_symlink(elsewhere, base / "x");
        swapped = true;
    };
    Run(worker);

    ASSERT_TRUE(swapped);
    EXPECT_EQ(worker.RestoredCount.load(), 3);
    EXPECT_EQ(window.Events[window.Events.size() - 3], "Recovery completed");
    EXPECT_TRUE(FilesBelow(elsewhere).empty()) << "a picture went through the link";
    // The date folders made after the swap, too, are in the folder that was judged.
    EXPECT_EQ(FilesBelow(base / "x.old" / "out"),
              (std::vector<std::string>{"2014-05-17/1.jpg", "2015-06-18/2.jpg", "2016-07-19/3.jpg"}));
}

TEST_F(OpenedOutput, ADateFolderThatIsALinkEndsTheRunAsAFailure) {
    // The second picture's day is taken already, by a link to the source.
    const fs::path dateFolder = out / "2015-06-18";
    fs::create_directory_symlink(elsewhere / "out", dateFolder);
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, OpenedRequest());
    Run(worker);
    ExpectRefused(worker, dateFolder, TFolderRefusal::frSymbolicLink);
}

TEST_F(OpenedOutput, ADateFolderWithAnotherFileSystemMountedOnItEndsTheRunAsAFailure) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    const fs::path dateFolder = out / "2015-06-18";
    fs::create_directory(dateFolder);
    if (mount("tmpfs", dateFolder.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount tmpfs";
    mountPoint = dateFolder.string();
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, OpenedRequest());
    Run(worker);
    EXPECT_TRUE(FilesBelow(dateFolder).empty()) << "a picture went onto the mounted file system";
    ExpectRefused(worker, dateFolder, TFolderRefusal::frOtherDrive);
}

TEST_F(OpenedOutput, AKilledRunsTemporaryFilesGoWhenTheFolderIsVisitedAgain) {
    const std::string dead = "2147483000";  // beyond the largest process id Linux gives out
    const std::string live = std::to_string(getppid());
    const std::vector<fs::path> stale = {out / (".4.jpg." + dead + ".part"),
                                         out / "2014-05-17" / (".9.jpg." + dead + ".part.2"),
                                         out / (".write-test." + dead + ".part")};
    const std::vector<fs::path> kept = {out / (".5.jpg." + live + ".part"),           // a run still going on
                                        out / (".notes.jpg." + dead + ".part"),       // a user's
                                        out / "2099-01-01" / (".7.jpg." + dead + ".part")};  // not visited
    for (const auto& list : {stale, kept})
        for (const fs::path& path : list) {
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "left";
        }
    fs::create_symlink(elsewhere / "target", out / (".6.jpg." + dead + ".part"));
    std::ofstream(elsewhere / "target") << "not ours";

    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, OpenedRequest());
    Run(worker);
    EXPECT_EQ(worker.RestoredCount.load(), 3);
    for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::is_symlink(out / (".6.jpg." + dead + ".part")));
    EXPECT_TRUE(fs::exists(elsewhere / "target"));
}

TEST(OpenedOutputPaths, TheLongestPathARunCanMakeIsCheckedAgainstTheSystemsLimit) {
    // "/" + name + "/" + "Unknown Date/" + the longest temporary name: 59 more.
    const std::string fits = "/" + std::string(4095 - 59, 'a');
    EXPECT_EQ(TPictureSaver::PathLengthProblem(fits, TSortMode::smDay), "");
    EXPECT_NE(TPictureSaver::PathLengthProblem(fits + "a", TSortMode::smDay), "");
    EXPECT_EQ(TPictureSaver::PathLengthProblem(fits + std::string(13, 'a'), TSortMode::smNone), "")
        << "no date folder without sorting";
    EXPECT_NE(TPictureSaver::PathLengthProblem(fits + std::string(14, 'a'), TSortMode::smNone), "");
}
