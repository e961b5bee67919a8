// A real block device: a loop device over an image, scanned end to end.
// Needs root and loop devices; skipped where the machine has neither. Every
// device and mount is held by a guard, so a test that fails half way still
// leaves none behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/WaitUntil.h"
#include "support/posix/LoopDevice.h"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const std::string kCli = ORVELLA_CLI_PATH;

struct LoopDevice : ::testing::Test {
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
        for (const char* tool : {kLosetup, kMkfsExt4, kMount, kUmount})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
        dir = FreshTestFolder("orvella_loop");
    }
    // The test's guards have undone its mounts by now: nothing below dir is
    // another file system.
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    // An ext4 image of size bytes, with pictures in its unallocated space
    // (as deleted files leave them) near its end.
    static void MakeCard(const fs::path& image, uintmax_t size, const std::vector<TBytes>& pictures) {
        ASSERT_TRUE(MakeExt4Image(image, size));
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - (2 << 20)));
        for (const TBytes& p : pictures) f.write(reinterpret_cast<const char*>(p.data()), static_cast<long>(p.size()));
    }
    static bool Refused(const TProgramResult& r) {
        return r.ExitStatus == 2 && r.Stderr.find("Please select a folder on a different drive!\n"
                                                  "You can't save the files to the same drive they get recovered from.") !=
                                        std::string::npos;
    }

    fs::path dir;
};

std::vector<TBytes> TwoPictures(uint64_t seed) {
    std::mt19937_64 rng(seed);
    return {MakeJpeg(TStartSegment::Exif, 30000, rng), MakeJpeg(TStartSegment::Jfif, 20000, rng)};
}

}  // namespace

TEST_F(LoopDevice, AScanLeavesTheDeviceUnchangedAndAFolderOnItIsRefused) {
    const fs::path image = dir / "card.img";
    const auto pictures = TwoPictures(4);
    MakeCard(image, 32 << 20, pictures);
    TLoopDevice loop(image);
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    const std::string device = loop.Device();
    const TBytes before = ReadBytes(image);

    TMount readOnly(MountCommand(device, {"-o", "ro"}), dir / "mnt");
    ASSERT_TRUE(readOnly);
    const TProgramResult refused = RunProgram({kCli, device, (dir / "mnt" / "out").string()});
    EXPECT_TRUE(Refused(refused)) << refused.ExitStatus << " " << refused.Stderr;
    // The report is judged like the folder.
    const TProgramResult reportRefused =
        RunProgram({kCli, "--report=" + (dir / "mnt" / "r.xml").string(), device, (dir / "elsewhere").string()});
    EXPECT_EQ(reportRefused.ExitStatus, 2) << reportRefused.Stderr;
    EXPECT_NE(reportRefused.Stderr.find("r.xml\" would be written onto the drive being scanned ("), std::string::npos)
        << reportRefused.Stderr;
    EXPECT_EQ(reportRefused.Stdout, "") << "no scan";
    readOnly.Unmount();

    const TProgramResult scan = RunProgram({kCli, device, (dir / "out").string()});
    EXPECT_EQ(scan.ExitStatus, 0) << scan.Stderr;
    EXPECT_EQ(scan.Stdout, "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(ReadBytes(dir / "out" / "1.jpg"), pictures[0]);
    EXPECT_EQ(ReadBytes(dir / "out" / "2.jpg"), pictures[1]);

    loop.Detach();
    EXPECT_TRUE(ReadBytes(image) == before) << "the scanned device changed";
}

// A script names the drive by the letter the window shows; the scan of that
// letter is the scan of the device behind it.
TEST_F(LoopDevice, ALetterFromTheDriveListScansItsDevice) {
    const fs::path image = dir / "lettered.img";
    const auto pictures = TwoPictures(6);
    MakeCard(image, 16 << 20, pictures);
    const TLoopDevice loop(image);
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    const std::string device = loop.Device();

    // Other tests attach and detach loop devices meanwhile, which moves the
    // letters on; a letter that moved since the listing is refused, and a
    // user lists again, as the test does. The listing is remembered in a
    // runtime folder of the test's own, so no other test's listing counts.
    const std::string runtime = "XDG_RUNTIME_DIR=" + dir.string();
    TProgramResult byLetter;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const TProgramResult list = RunProgram({"/usr/bin/env", runtime, kCli, "--list-drives"});
        ASSERT_EQ(list.ExitStatus, 0) << list.Stderr;
        const std::string tail = "\t" + device + "\t" + std::to_string(16 << 20) + "\n";
        const size_t at = list.Stdout.find(tail);
        ASSERT_NE(at, std::string::npos) << list.Stdout;
        const size_t lineStart = list.Stdout.rfind('\n', at) == std::string::npos ? 0 : list.Stdout.rfind('\n', at) + 1;
        const std::string line = list.Stdout.substr(lineStart, at - lineStart);
        const std::string letter = line.substr(0, line.find('\t'));
        EXPECT_EQ(line, letter + "\t[" + letter + "] lettered.img 16.7 MB") << "letter, caption by the window's rule";
        fs::remove_all(dir / "by-letter");
        byLetter = RunProgram({"/usr/bin/env", runtime, kCli, "--quiet", letter, (dir / "by-letter").string()});
        if (byLetter.ExitStatus != 1 || byLetter.Stderr.find(" is now ") == std::string::npos) break;
    }
    const TProgramResult byImage = RunProgram({kCli, "--quiet", image.string(), (dir / "by-image").string()});
    EXPECT_EQ(byLetter.ExitStatus, 0) << byLetter.Stderr;
    EXPECT_EQ(byLetter.Stdout, byImage.Stdout);
    for (const char* name : {"1.jpg", "2.jpg"}) EXPECT_EQ(ReadBytes(dir / "by-letter" / name), ReadBytes(dir / "by-image" / name));
    EXPECT_EQ(ReadBytes(dir / "by-letter" / "2.jpg"), pictures[1]);
}

TEST_F(LoopDevice, AFolderOnAPartitionOfTheScannedDiskIsRefused) {
    const fs::path image = dir / "disk.img";
    TBytes mbr(512, 0);  // one Linux partition from sector 2048 to the end
    const uint32_t first = 2048, count = (48u << 20) / 512 - first;
    mbr[446 + 4] = 0x83;
    for (int i = 0; i < 4; ++i) {
        mbr[446 + 8 + i] = static_cast<uint8_t>(first >> (8 * i));
        mbr[446 + 12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    WriteAll(image, mbr);
    fs::resize_file(image, 48 << 20);

    const TLoopDevice loop(image, {"-P"});
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    const std::string device = loop.Device();
    const std::string partition = device + "p1";
    // The kernel reads the partition table, and udev makes the node, after losetup has returned.
    const fs::path partitionInSysfs = "/sys/class/block/" + fs::path(partition).filename().string();
    if (!WaitUntil([&] { return fs::exists(partitionInSysfs); }, std::chrono::seconds(1), std::chrono::milliseconds(20)))
        GTEST_SKIP() << "this kernel scans no partitions on loop devices";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(partition); }, std::chrono::seconds(1), std::chrono::milliseconds(20)))
        << "no device node for the partition";
    ASSERT_EQ(RunProgram({kMkfsExt4, "-q", "-F", partition}).ExitStatus, 0);
    const TMount mounted(MountCommand(partition), dir / "mnt");
    ASSERT_TRUE(mounted);

    for (const fs::path& folder : {dir / "mnt" / "Recovered", dir / "nx" / ".." / "mnt" / "Recovered"}) {
        const TProgramResult refused = RunProgram({kCli, device, folder.string()});
        EXPECT_TRUE(Refused(refused)) << folder << ": " << refused.ExitStatus << " " << refused.Stderr;
    }
    EXPECT_FALSE(fs::exists(dir / "mnt" / "Recovered")) << "nothing may be written to the scanned disk";

    const TProgramResult elsewhere = RunProgram({kCli, partition, (dir / "out").string()});
    EXPECT_EQ(elsewhere.ExitStatus, 0) << elsewhere.Stderr;
}

TEST_F(LoopDevice, DotDotCannotSlipAFolderOntoTheScannedDevice) {
    const fs::path image = dir / "card.img";
    const auto pictures = TwoPictures(6);
    MakeCard(image, 32 << 20, pictures);
    const TLoopDevice loop(image);
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    const std::string device = loop.Device();
    const TMount mounted(MountCommand(device), dir / "mnt");
    ASSERT_TRUE(mounted);

    // "nx" does not exist: made, then left again, it would put "out" on the device.
    const TProgramResult refused = RunProgram({kCli, device, (dir / "nx" / ".." / "mnt" / "out").string()});
    EXPECT_TRUE(Refused(refused)) << refused.ExitStatus << " " << refused.Stderr;
    EXPECT_FALSE(fs::exists(dir / "mnt" / "out"));
    EXPECT_FALSE(fs::exists(dir / "nx"));

    // The same text the other way round leads off the device.
    const TProgramResult away = RunProgram({kCli, device, (dir / "mnt" / ".." / "out").string()});
    EXPECT_EQ(away.ExitStatus, 0) << away.Stderr;
    EXPECT_EQ(ReadBytes(dir / "out" / "1.jpg"), pictures[0]);
}

TEST_F(LoopDevice, AnImageFileIsRefusedWhenTheFolderIsOnALoopDeviceOverIt) {
    const fs::path image = dir / "card.img";
    MakeCard(image, 32 << 20, TwoPictures(7));
    // The loop device over the image by its own name, and over a second name
    // of the same file that has been removed since (the loop device then
    // knows the file only by its identity).
    const fs::path secondName = dir / "second-name.img";
    fs::create_hard_link(image, secondName);
    for (const fs::path& attached : {image, secondName}) {
        const TLoopDevice loop(attached);
        if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
        if (attached == secondName) fs::remove(secondName);
        const fs::path mountPoint = dir / ("mnt-" + attached.stem().string());
        const TMount mounted(MountCommand(loop.Device()), mountPoint);
        ASSERT_TRUE(mounted);

        const TProgramResult refused = RunProgram({kCli, image.string(), (mountPoint / "out").string()});
        EXPECT_TRUE(Refused(refused)) << attached << ": " << refused.ExitStatus << " " << refused.Stderr;
        EXPECT_FALSE(fs::exists(mountPoint / "out")) << "the pictures would have been written into the image";
    }
}

TEST_F(LoopDevice, ADeviceIsRefusedWhenTheFolderIsOnALoopFileThatLivesOnIt) {
    // outer.img holds a file system that holds inner.img, which holds the folder.
    MakeCard(dir / "outer.img", 48 << 20, TwoPictures(8));
    const TLoopDevice outerLoop(dir / "outer.img");
    if (!outerLoop) GTEST_SKIP() << "no loop device: " << outerLoop.Error();
    const std::string outer = outerLoop.Device();
    const TMount outerMount(MountCommand(outer), dir / "outer");
    ASSERT_TRUE(outerMount);
    MakeCard(dir / "outer" / "inner.img", 16 << 20, TwoPictures(9));
    const TLoopDevice innerLoop(dir / "outer" / "inner.img");
    if (!innerLoop) GTEST_SKIP() << "no second loop device: " << innerLoop.Error();
    const std::string inner = innerLoop.Device();
    const TMount innerMount(MountCommand(inner), dir / "inner");
    ASSERT_TRUE(innerMount);

    const TProgramResult refused = RunProgram({kCli, outer, (dir / "inner" / "out").string()});
    EXPECT_TRUE(Refused(refused)) << refused.ExitStatus << " " << refused.Stderr;
    EXPECT_FALSE(fs::exists(dir / "inner" / "out"));

    // Writing files on the outer file system never touches the bytes of the
    // inner image, which are another file's: that is allowed.
    const TProgramResult allowed = RunProgram({kCli, inner, (dir / "outer" / "out").string()});
    EXPECT_EQ(allowed.ExitStatus, 0) << allowed.Stderr;
    EXPECT_EQ(allowed.Stdout, "Recovery completed\nPictures restored: 2\n");
}

TEST_F(LoopDevice, PicturesThatDoNotReachTheDiskAreNoCompletedRecovery) {
    // A thin disk: a sparse image on a file system with almost no room, so
    // the writes are taken into memory and fail only on the way to the disk.
    const fs::path thin = dir / "thin";
    const TMount thinMount({kMount, "-t", "tmpfs", "-o", "size=64m", "tmpfs"}, thin);
    if (!thinMount) GTEST_SKIP() << "cannot mount tmpfs";
    const fs::path disk = thin / "disk.img";
    ASSERT_TRUE(MakeExt4Image(disk, 64 << 20, {"-E", "lazy_itable_init=0,lazy_journal_init=0"}));
    struct stat st;
    ASSERT_EQ(stat(disk.c_str(), &st), 0);
    const long usedKiB = static_cast<long>(st.st_blocks / 2);
    ASSERT_EQ(RunProgram({kMount, "-o", "remount,size=" + std::to_string(usedKiB + 1024) + "k", thin.string()}).ExitStatus, 0);
    const TLoopDevice loop(disk);
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    // No journal commit of its own during the run: the flush at its end is what meets the full disk.
    const TMount mounted(MountCommand(loop.Device(), {"-o", "commit=300"}), dir / "mnt");
    ASSERT_TRUE(mounted);

    std::mt19937_64 rng(10);
    std::vector<TBytes> parts;
    TBytes source;
    for (int i = 0; i < 4; ++i) {
        const TBytes picture = MakeJpeg(TStartSegment::Jfif, 1 << 20, rng);
        source.insert(source.end(), picture.begin(), picture.end());
    }
    const fs::path image = dir / "pictures.img";
    WriteAll(image, source);

    const TProgramResult r = RunProgram({kCli, image.string(), (dir / "mnt" / "out").string()});
    EXPECT_EQ(r.ExitStatus, 3) << r.Stdout << r.Stderr;
    EXPECT_EQ(r.Stdout.rfind("Recovery failed: The pictures in \"" + (dir / "mnt" / "out").string() +
                                 "\" cannot be written to their disk: ",
                             0),
              0u)
        << r.Stdout;
}
