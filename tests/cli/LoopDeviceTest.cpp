// A real block device: a loop device over an image, scanned end to end.
// Needs root and loop devices; skipped where the machine has neither.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/JpegBuilder.h"
#include "support/RunProgram.h"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const std::string kCli = ORVELLA_CLI_PATH;
const char* const kLosetup = "/usr/sbin/losetup";
const char* const kMkfs = "/usr/sbin/mkfs.ext4";
const char* const kMount = "/usr/bin/mount";
const char* const kUmount = "/usr/bin/umount";

TBytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

// Detaches the loop device and unmounts, whatever the test did.
struct TLoopGuard {
    std::string device, mountPoint;
    ~TLoopGuard() {
        if (!mountPoint.empty()) RunProgram({kUmount, mountPoint});
        if (!device.empty()) RunProgram({kLosetup, "-d", device});
    }
};

struct LoopDevice : ::testing::Test {
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
        for (const char* tool : {kLosetup, kMkfs, kMount, kUmount})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
        dir = fs::path(::testing::TempDir()) / ("orvella_loop_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "mnt");
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    fs::path dir;
};

}  // namespace

TEST_F(LoopDevice, AScanLeavesTheDeviceUnchangedAndAFolderOnItIsRefused) {
    const fs::path image = dir / "card.img";
    { std::ofstream(image).put('\0'); }
    fs::resize_file(image, 32 << 20);
    ASSERT_EQ(RunProgram({kMkfs, "-q", "-F", image.string()}).ExitStatus, 0);

    // Pictures in unallocated space, as deleted files leave them.
    std::mt19937_64 rng(4);
    const std::vector<TBytes> pictures = {MakeJpeg(TStartSegment::Exif, 30000, rng),
                                          MakeJpeg(TStartSegment::Jfif, 20000, rng)};
    {
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(30 << 20);
        for (const TBytes& p : pictures) f.write(reinterpret_cast<const char*>(p.data()), static_cast<long>(p.size()));
    }

    TLoopGuard guard;
    const TProgramResult attach = RunProgram({kLosetup, "-f", "--show", image.string()});
    if (attach.ExitStatus != 0) GTEST_SKIP() << "no loop device: " << attach.Stderr;
    guard.device = attach.Stdout.substr(0, attach.Stdout.find('\n'));
    const TBytes before = ReadFile(image);

    if (RunProgram({kMount, "-o", "ro", guard.device, (dir / "mnt").string()}).ExitStatus == 0) {
        guard.mountPoint = (dir / "mnt").string();
        const TProgramResult refused = RunProgram({kCli, guard.device, (dir / "mnt" / "out").string()});
        EXPECT_EQ(refused.ExitStatus, 2);
        EXPECT_NE(refused.Stderr.find("Please select a folder on a different drive!\n"
                                      "You can't save the files to the same drive they get recovered from."),
                  std::string::npos)
            << refused.Stderr;
        RunProgram({kUmount, guard.mountPoint});
        guard.mountPoint.clear();
    } else {
        ADD_FAILURE() << "could not mount the loop device to test the refusal";
    }

    const TProgramResult scan = RunProgram({kCli, guard.device, (dir / "out").string()});
    EXPECT_EQ(scan.ExitStatus, 0) << scan.Stderr;
    EXPECT_EQ(scan.Stdout, "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(ReadFile(dir / "out" / "1.jpg"), pictures[0]);
    EXPECT_EQ(ReadFile(dir / "out" / "2.jpg"), pictures[1]);

    RunProgram({kLosetup, "-d", guard.device});
    guard.device.clear();
    EXPECT_TRUE(ReadFile(image) == before) << "the scanned device changed";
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
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(mbr.data()), 512);
    fs::resize_file(image, 48 << 20);

    TLoopGuard guard;
    const TProgramResult attach = RunProgram({kLosetup, "-f", "-P", "--show", image.string()});
    if (attach.ExitStatus != 0) GTEST_SKIP() << "no loop device: " << attach.Stderr;
    guard.device = attach.Stdout.substr(0, attach.Stdout.find('\n'));
    const std::string partition = guard.device + "p1";
    const fs::path partitionInSysfs = "/sys/class/block/" + fs::path(partition).filename().string();
    for (int i = 0; i < 50 && !fs::exists(partitionInSysfs); ++i) usleep(20000);
    if (!fs::exists(partitionInSysfs)) GTEST_SKIP() << "this kernel scans no partitions on loop devices";
    for (int i = 0; i < 50 && !fs::exists(partition); ++i) usleep(20000);
    ASSERT_TRUE(fs::exists(partition)) << "no device node for the partition";
    ASSERT_EQ(RunProgram({kMkfs, "-q", "-F", partition}).ExitStatus, 0);
    ASSERT_EQ(RunProgram({kMount, partition, (dir / "mnt").string()}).ExitStatus, 0);
    guard.mountPoint = (dir / "mnt").string();

    const TProgramResult refused = RunProgram({kCli, guard.device, (dir / "mnt" / "Recovered").string()});
    EXPECT_EQ(refused.ExitStatus, 2);
    EXPECT_NE(refused.Stderr.find("Please select a folder on a different drive!"), std::string::npos) << refused.Stderr;
    EXPECT_FALSE(fs::exists(dir / "mnt" / "Recovered")) << "nothing may be written to the scanned disk";

    const TProgramResult elsewhere = RunProgram({kCli, partition, (dir / "out").string()});
    EXPECT_EQ(elsewhere.ExitStatus, 0) << elsewhere.Stderr;
}
