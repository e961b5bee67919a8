// Roads from an output folder onto the scanned device through real mounts:
// an overlay's upper layer, a FUSE server, a btrfs file system over two
// devices. Needs root, loop devices and the kernel's overlayfs, FUSE and
// btrfs; each test skips with the reason where one is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/DriveIdentity.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/posix/LoopDevice.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const char* const kMkfsBtrfs = "/usr/sbin/mkfs.btrfs";
const char* const kFuse2fs = "/usr/bin/fuse2fs";

bool HoldsFile(pid_t process, const fs::path& file) {
    std::error_code ec;
    for (const auto& handle : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ec))
        if (fs::read_symlink(handle.path(), ec) == file) return true;
    return false;
}

// The fuse2fs process serving image, found by the image it holds; 0 when there is none.
pid_t Fuse2fsServing(const fs::path& image) {
    for (const auto& process : fs::directory_iterator("/proc")) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ReadAll(process.path() / "comm") != "fuse2fs\n") continue;
        if (HoldsFile(std::atoi(pid.c_str()), image)) return std::atoi(pid.c_str());
    }
    return 0;
}

// Ends a FUSE server that unmounting did not end. Declared before the guard
// of its mount, it acts after the unmount.
struct TFuseServer {
    fs::path Image;
    pid_t Pid = 0;
    ~TFuseServer() {
        if (Pid != 0 && HoldsFile(Pid, Image)) kill(Pid, SIGKILL);
    }
};

struct WriteRoads : ::testing::Test {
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices and mounts";
        for (const char* tool : {kLosetup, kMkfsExt4, kMount, kUmount})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
        dir = fs::canonical(FreshTestFolder("orvella_roads"));
    }
    // The test's guards have undone its mounts by now.
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    fs::path dir;
};

}  // namespace

TEST_F(WriteRoads, AnOverlayWritesIntoItsUpperLayerAndOnlyReadsItsLowerOne) {
    ASSERT_TRUE(MakeExt4Image(dir / "upper.img", 16 << 20));
    ASSERT_TRUE(MakeExt4Image(dir / "lower.img", 16 << 20));
    const TLoopDevice upperLoop(dir / "upper.img"), lowerLoop(dir / "lower.img");
    if (!upperLoop || !lowerLoop) GTEST_SKIP() << "no loop devices";
    const std::string upperDevice = upperLoop.Device(), lowerDevice = lowerLoop.Device();
    const TMount upperMount(MountCommand(upperDevice), dir / "dev");
    ASSERT_TRUE(upperMount);
    const TMount lowerMount(MountCommand(lowerDevice), dir / "low");
    ASSERT_TRUE(lowerMount);
    // A blank and a comma: the mount table escapes the one, the overlay the other.
    const fs::path upper = dir / "dev" / "up per,x";
    fs::create_directories(upper);
    fs::create_directories(dir / "dev" / "work");
    fs::create_directories(dir / "low" / "lower");
    const std::string options = "lowerdir=" + (dir / "low" / "lower").string() + ",upperdir=" + (dir / "dev" / "up per\\,x").string() +
                                ",workdir=" + (dir / "dev" / "work").string();
    const TMount overlay({kMount, "-t", "overlay", "overlay", "-o", options}, dir / "ovl");
    if (!overlay) GTEST_SKIP() << "cannot mount an overlay (no overlayfs in this kernel?)";

    const std::string folder = (dir / "ovl" / "Recovered").string();
    EXPECT_EQ(RoadOntoSourceDrive(folder, upperDevice), "overlay upper layer " + upper.string() + " on " + upperDevice);
    EXPECT_TRUE(FolderIsOnSourceDrive(folder, upperDevice));
    EXPECT_EQ(RoadOntoSourceDrive(folder, lowerDevice), "");
    EXPECT_EQ(RoadOntoSourceDrive(folder, (dir / "lower.img").string()), "");
}

TEST_F(WriteRoads, AFuseMountOfTheScannedImageWritesIntoIt) {
    if (!fs::exists(kFuse2fs)) GTEST_SKIP() << kFuse2fs << " is missing";
    const fs::path named = dir / "named.img", relative = dir / "relative.img";
    ASSERT_TRUE(MakeExt4Image(named, 16 << 20));
    ASSERT_TRUE(MakeExt4Image(relative, 16 << 20));
    // fuse2fs keeps the image's name as it was given: from another folder
    // the mount table's source leads nowhere, and only the server tells.
    TFuseServer relativeServer{relative};
    const TMount relativeMount(
        {"/bin/sh", "-c", "cd \"$1\" && exec " + std::string(kFuse2fs) + " relative.img \"$2\"", "fuse2fs", dir.string()},
        dir / "mnt-relative");
    if (!relativeMount) GTEST_SKIP() << "fuse2fs cannot mount (no FUSE in this kernel?)";
    relativeServer.Pid = Fuse2fsServing(relative);
    ASSERT_NE(relativeServer.Pid, 0) << "no fuse2fs process holds " << relative;
    TFuseServer namedServer{named};
    const TMount namedMount({kFuse2fs, named.string()}, dir / "mnt-named");
    ASSERT_TRUE(namedMount);
    namedServer.Pid = Fuse2fsServing(named);
    ASSERT_NE(namedServer.Pid, 0) << "no fuse2fs process holds " << named;

    const std::string intoRelative = (dir / "mnt-relative" / "out").string(), intoNamed = (dir / "mnt-named" / "out").string();
    EXPECT_EQ(RoadOntoSourceDrive(intoRelative, relative.string()),
              "FUSE server fuse2fs (pid " + std::to_string(relativeServer.Pid) + ") writing to " + relative.string());
    EXPECT_EQ(RoadOntoSourceDrive(intoNamed, named.string()), "FUSE file system in " + named.string());
    EXPECT_TRUE(FolderIsOnSourceDrive(intoRelative, relative.string()));
    // Each mount is judged by its own server, not by the other's.
    EXPECT_EQ(RoadOntoSourceDrive(intoRelative, named.string()), "");
    EXPECT_EQ(RoadOntoSourceDrive(intoNamed, relative.string()), "");
}

TEST_F(WriteRoads, EveryMemberOfABtrfsFileSystemTakesWrites) {
    if (!fs::exists(kMkfsBtrfs)) GTEST_SKIP() << kMkfsBtrfs << " is missing";
    for (const char* image : {"a.img", "b.img"}) WriteSparse(dir / image, 160 << 20);
    const TLoopDevice aLoop(dir / "a.img"), bLoop(dir / "b.img");
    if (!aLoop || !bLoop) GTEST_SKIP() << "no loop devices";
    const std::string a = aLoop.Device(), b = bLoop.Device();
    ASSERT_EQ(RunProgram({kMkfsBtrfs, "-q", "-f", "-d", "raid1", "-m", "raid1", a, b}).ExitStatus, 0);
    // The mount table names a alone; b holds a mirror of everything.
    const TMount btrfs(MountCommand(a), dir / "bt");
    if (!btrfs) GTEST_SKIP() << "cannot mount btrfs (not in this kernel?)";

    const std::string folder = (dir / "bt" / "Recovered").string();
    EXPECT_EQ(RoadOntoSourceDrive(folder, b), "btrfs file system on " + b);
    EXPECT_EQ(RoadOntoSourceDrive(folder, a), "btrfs file system on " + a);
    EXPECT_EQ(RoadOntoSourceDrive(folder, (dir / "b.img").string()),
              "btrfs file system on " + b + " backed by " + (dir / "b.img").string());
    EXPECT_EQ(RoadOntoSourceDrive((dir / "out").string(), b), "") << "a folder beside the images is elsewhere";

    // An overlay whose upper layer lies on the btrfs: one road after the other.
    fs::create_directories(dir / "bt" / "upper");
    fs::create_directories(dir / "bt" / "work");
    fs::create_directories(dir / "lower");
    const TMount overlay({kMount, "-t", "overlay", "overlay", "-o",
                          "lowerdir=" + (dir / "lower").string() + ",upperdir=" + (dir / "bt" / "upper").string() +
                              ",workdir=" + (dir / "bt" / "work").string()},
                         dir / "ovl");
    if (!overlay) GTEST_SKIP() << "cannot mount an overlay (no overlayfs in this kernel?)";
    EXPECT_EQ(RoadOntoSourceDrive((dir / "ovl" / "out").string(), b),
              "overlay upper layer " + (dir / "bt" / "upper").string() + ", btrfs file system on " + b);
}
