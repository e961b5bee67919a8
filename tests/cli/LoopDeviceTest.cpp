// A real block device: a loop device over an image, scanned end to end.
// Needs root and loop devices; skipped where the machine has neither.

#include <gtest/gtest.h>
#include <sys/stat.h>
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
        // Innermost first: a mount before the device under it, a device before the mount holding its file.
        for (auto undo = cleanup.rbegin(); undo != cleanup.rend(); ++undo) RunProgram(*undo);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // An ext4 image of size bytes, with pictures in its unallocated space
    // (as deleted files leave them) near its end.
    static void MakeCard(const fs::path& image, uintmax_t size, const std::vector<TBytes>& pictures) {
        { std::ofstream(image).put('\0'); }
        fs::resize_file(image, size);
        ASSERT_EQ(RunProgram({kMkfs, "-q", "-F", image.string()}).ExitStatus, 0);
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size - (2 << 20)));
        for (const TBytes& p : pictures) f.write(reinterpret_cast<const char*>(p.data()), static_cast<long>(p.size()));
    }
    // Attaches image to a loop device; empty when the machine has none to give.
    std::string Attach(const fs::path& image, const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {kLosetup, "-f", "--show"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(image.string());
        const TProgramResult attach = RunProgram(argv);
        if (attach.ExitStatus != 0) return std::string();
        const std::string device = attach.Stdout.substr(0, attach.Stdout.find('\n'));
        cleanup.push_back({kLosetup, "-d", device});
        return device;
    }
    bool Mount(const std::string& device, const fs::path& point, const std::vector<std::string>& options = {}) {
        fs::create_directories(point);
        std::vector<std::string> argv = {kMount};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(device);
        argv.push_back(point.string());
        if (RunProgram(argv).ExitStatus != 0) return false;
        cleanup.push_back({kUmount, point.string()});
        return true;
    }
    // Unmounts or detaches now what was mounted at or attached as what.
    void Release(const std::string& what) {
        for (auto undo = cleanup.begin(); undo != cleanup.end(); ++undo)
            if (undo->back() == what) {
                RunProgram(*undo);
                cleanup.erase(undo);
                return;
            }
    }
    static bool Refused(const TProgramResult& r) {
        return r.ExitStatus == 2 && r.Stderr.find("Please select a folder on a different drive!\n"
                                                  "You can't save the files to the same drive they get recovered from.") !=
                                        std::string::npos;
    }

    fs::path dir;
    std::vector<std::vector<std::string>> cleanup;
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
    const std::string device = Attach(image);
    if (device.empty()) GTEST_SKIP() << "no loop device";
    const TBytes before = ReadFile(image);

    ASSERT_TRUE(Mount(device, dir / "mnt", {"-o", "ro"}));
    const TProgramResult refused = RunProgram({kCli, device, (dir / "mnt" / "out").string()});
    EXPECT_TRUE(Refused(refused)) << refused.ExitStatus << " " << refused.Stderr;
    Release((dir / "mnt").string());

    const TProgramResult scan = RunProgram({kCli, device, (dir / "out").string()});
    EXPECT_EQ(scan.ExitStatus, 0) << scan.Stderr;
    EXPECT_EQ(scan.Stdout, "Recovery completed\nPictures restored: 2\n");
    EXPECT_EQ(ReadFile(dir / "out" / "1.jpg"), pictures[0]);
    EXPECT_EQ(ReadFile(dir / "out" / "2.jpg"), pictures[1]);

    Release(device);
    EXPECT_TRUE(ReadFile(image) == before) << "the scanned device changed";
}

// A script names the drive by the letter the window shows; the scan of that
// letter is the scan of the device behind it.
TEST_F(LoopDevice, ALetterFromTheDriveListScansItsDevice) {
    const fs::path image = dir / "lettered.img";
    const auto pictures = TwoPictures(6);
    MakeCard(image, 16 << 20, pictures);
    const std::string device = Attach(image);
    if (device.empty()) GTEST_SKIP() << "no loop device";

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
    for (const char* name : {"1.jpg", "2.jpg"}) EXPECT_EQ(ReadFile(dir / "by-letter" / name), ReadFile(dir / "by-image" / name));
    EXPECT_EQ(ReadFile(dir / "by-letter" / "2.jpg"), pictures[1]);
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

    const std::string device = Attach(image, {"-P"});
    if (device.empty()) GTEST_SKIP() << "no loop device";
    const std::string partition = device + "p1";
    const fs::path partitionInSysfs = "/sys/class/block/" + fs::path(partition).filename().string();
    for (int i = 0; i < 50 && !fs::exists(partitionInSysfs); ++i) usleep(20000);
    if (!fs::exists(partitionInSysfs)) GTEST_SKIP() << "this kernel scans no partitions on loop devices";
    for (int i = 0; i < 50 && !fs::exists(partition); ++i) usleep(20000);
    ASSERT_TRUE(fs::exists(partition)) << "no device node for the partition";
    ASSERT_EQ(RunProgram({kMkfs, "-q", "-F", partition}).ExitStatus, 0);
    ASSERT_TRUE(Mount(partition, dir / "mnt"));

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
    const std::string device = Attach(image);
    if (device.empty()) GTEST_SKIP() << "no loop device";
    ASSERT_TRUE(Mount(device, dir / "mnt"));

    // "nx" does not exist: made, then left again, it would put "out" on the device.
    const TProgramResult refused = RunProgram({kCli, device, (dir / "nx" / ".." / "mnt" / "out").string()});
    EXPECT_TRUE(Refused(refused)) << refused.ExitStatus << " " << refused.Stderr;
    EXPECT_FALSE(fs::exists(dir / "mnt" / "out"));
    EXPECT_FALSE(fs::exists(dir / "nx"));

    // The same text the other way round leads off the device.
    const TProgramResult away = RunProgram({kCli, device, (dir / "mnt" / ".." / "out").string()});
    EXPECT_EQ(away.ExitStatus, 0) << away.Stderr;
    EXPECT_EQ(ReadFile(dir / "out" / "1.jpg"), pictures[0]);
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
        const std::string device = Attach(attached);
        if (device.empty()) GTEST_SKIP() << "no loop device";
        if (attached == secondName) fs::remove(secondName);
        const fs::path mountPoint = dir / ("mnt-" + attached.stem().string());
        ASSERT_TRUE(Mount(device, mountPoint));

        const TProgramResult refused = RunProgram({kCli, image.string(), (mountPoint / "out").string()});
        EXPECT_TRUE(Refused(refused)) << attached << ": " << refused.ExitStatus << " " << refused.Stderr;
        EXPECT_FALSE(fs::exists(mountPoint / "out")) << "the pictures would have been written into the image";
        Release(mountPoint.string());
        Release(device);
    }
}

TEST_F(LoopDevice, ADeviceIsRefusedWhenTheFolderIsOnALoopFileThatLivesOnIt) {
    // outer.img holds a file system that holds inner.img, which holds the folder.
    MakeCard(dir / "outer.img", 48 << 20, TwoPictures(8));
    const std::string outer = Attach(dir / "outer.img");
    if (outer.empty()) GTEST_SKIP() << "no loop device";
    ASSERT_TRUE(Mount(outer, dir / "outer"));
    MakeCard(dir / "outer" / "inner.img", 16 << 20, TwoPictures(9));
    const std::string inner = Attach(dir / "outer" / "inner.img");
    if (inner.empty()) GTEST_SKIP() << "no second loop device";
    ASSERT_TRUE(Mount(inner, dir / "inner"));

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
    fs::create_directories(thin);
    if (RunProgram({kMount, "-t", "tmpfs", "-o", "size=64m", "tmpfs", thin.string()}).ExitStatus != 0)
        GTEST_SKIP() << "cannot mount tmpfs";
    cleanup.push_back({kUmount, thin.string()});
    const fs::path disk = thin / "disk.img";
    { std::ofstream(disk).put('\0'); }
    fs::resize_file(disk, 64 << 20);
    ASSERT_EQ(RunProgram({kMkfs, "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", disk.string()}).ExitStatus, 0);
    struct stat st;
    ASSERT_EQ(stat(disk.c_str(), &st), 0);
    const long usedKiB = static_cast<long>(st.st_blocks / 2);
    ASSERT_EQ(RunProgram({kMount, "-o", "remount,size=" + std::to_string(usedKiB + 1024) + "k", thin.string()}).ExitStatus, 0);
    const std::string device = Attach(disk);
    if (device.empty()) GTEST_SKIP() << "no loop device";
    // No journal commit of its own during the run: the flush at its end is what meets the full disk.
    ASSERT_TRUE(Mount(device, dir / "mnt", {"-o", "commit=300"}));

    std::mt19937_64 rng(10);
    std::vector<TBytes> parts;
    TBytes source;
    for (int i = 0; i < 4; ++i) {
        const TBytes picture = MakeJpeg(TStartSegment::Jfif, 1 << 20, rng);
        source.insert(source.end(), picture.begin(), picture.end());
    }
    const fs::path image = dir / "pictures.img";
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(source.data()), static_cast<long>(source.size()));

    const TProgramResult r = RunProgram({kCli, image.string(), (dir / "mnt" / "out").string()});
    EXPECT_EQ(r.ExitStatus, 3) << r.Stdout << r.Stderr;
    EXPECT_EQ(r.Stdout.rfind("Recovery failed: The pictures in \"" + (dir / "mnt" / "out").string() +
                                 "\" cannot be written to their disk: ",
                             0),
              0u)
        << r.Stdout;
}
