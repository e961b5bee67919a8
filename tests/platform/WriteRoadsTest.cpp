// Roads from an output folder onto the scanned device through real mounts:
// an overlay's upper layer, a FUSE server, a btrfs file system over two
// devices. Needs root, loop devices and the kernel's overlayfs, FUSE and
// btrfs; each test skips with the reason where one is missing.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/DriveIdentity.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const char* const kLosetup = "/usr/sbin/losetup";
const char* const kMkfsExt4 = "/usr/sbin/mkfs.ext4";
const char* const kMkfsBtrfs = "/usr/sbin/mkfs.btrfs";
const char* const kFuse2fs = "/usr/bin/fuse2fs";
const char* const kMount = "/usr/bin/mount";
const char* const kUmount = "/usr/bin/umount";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WriteRoads : ::testing::Test {
    void SetUp() override {
        if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices and mounts";
        for (const char* tool : {kLosetup, kMkfsExt4, kMount, kUmount})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
        dir = fs::canonical(FreshTestFolder("orvella_roads"));
    }
    void TearDown() override {
        // Innermost first: a mount before its server and the device under it.
        for (auto undo = cleanup.rbegin(); undo != cleanup.rend(); ++undo) (*undo)();
        if (!dir.empty()) fs::remove_all(dir);
    }

    static bool MakeImage(const fs::path& image, uintmax_t size) {
        { std::ofstream(image).put('\0'); }
        fs::resize_file(image, size);
        return RunProgram({kMkfsExt4, "-q", "-F", image.string()}).ExitStatus == 0;
    }
    // Attaches image to a loop device; empty when the machine has none to give.
    std::string Attach(const fs::path& image) {
        const TProgramResult attach = RunProgram({kLosetup, "-f", "--show", image.string()});
        if (attach.ExitStatus != 0) return std::string();
        const std::string device = attach.Stdout.substr(0, attach.Stdout.find('\n'));
        cleanup.push_back([device] { RunProgram({kLosetup, "-d", device}); });
        return device;
    }
    // Runs a mounting command; the mount at point is undone at the end.
    bool Mount(std::vector<std::string> argv, const fs::path& point) {
        fs::create_directories(point);
        argv.push_back(point.string());
        if (RunProgram(argv).ExitStatus != 0) return false;
        cleanup.push_back([point] {
            if (RunProgram({kUmount, point.string()}).ExitStatus != 0) RunProgram({kUmount, "-l", point.string()});
        });
        return true;
    }
    // The fuse2fs process serving image, found by the image it holds; it is
    // ended at the end should unmounting not end it. 0 when there is none.
    pid_t Fuse2fsServing(const fs::path& image) {
        for (const auto& process : fs::directory_iterator("/proc")) {
            const std::string pid = process.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            if (ReadText(process.path() / "comm") != "fuse2fs\n") continue;
            std::error_code ec;
            for (const auto& handle : fs::directory_iterator(process.path() / "fd", ec))
                if (fs::read_symlink(handle.path(), ec) == image) {
                    const pid_t server = std::atoi(pid.c_str());
                    cleanup.push_back([server, image] {
                        std::error_code gone;
                        const fs::path fd = "/proc/" + std::to_string(server) + "/fd";
                        for (const auto& handle : fs::directory_iterator(fd, gone))
                            if (fs::read_symlink(handle.path(), gone) == image) {
                                kill(server, SIGKILL);
                                return;
                            }
                    });
                    return server;
                }
        }
        return 0;
    }

    fs::path dir;
    std::vector<std::function<void()>> cleanup;
};

}  // namespace

TEST_F(WriteRoads, AnOverlayWritesIntoItsUpperLayerAndOnlyReadsItsLowerOne) {
    ASSERT_TRUE(MakeImage(dir / "upper.img", 16 << 20));
    ASSERT_TRUE(MakeImage(dir / "lower.img", 16 << 20));
    const std::string upperDevice = Attach(dir / "upper.img"), lowerDevice = Attach(dir / "lower.img");
    if (upperDevice.empty() || lowerDevice.empty()) GTEST_SKIP() << "no loop devices";
    ASSERT_TRUE(Mount({kMount, upperDevice}, dir / "dev"));
    ASSERT_TRUE(Mount({kMount, lowerDevice}, dir / "low"));
    // A blank and a comma: the mount table escapes the one, the overlay the other.
    const fs::path upper = dir / "dev" / "up per,x";
    fs::create_directories(upper);
    fs::create_directories(dir / "dev" / "work");
    fs::create_directories(dir / "low" / "lower");
    const std::string options = "lowerdir=" + (dir / "low" / "lower").string() + ",upperdir=" + (dir / "dev" / "up per\\,x").string() +
                                ",workdir=" + (dir / "dev" / "work").string();
    if (!Mount({kMount, "-t", "overlay", "overlay", "-o", options}, dir / "ovl"))
        GTEST_SKIP() << "cannot mount an overlay (no overlayfs in this kernel?)";

    const std::string folder = (dir / "ovl" / "Recovered").string();
    EXPECT_EQ(RoadOntoSourceDrive(folder, upperDevice), "overlay upper layer " + upper.string() + " on " + upperDevice);
    EXPECT_TRUE(FolderIsOnSourceDrive(folder, upperDevice));
    EXPECT_EQ(RoadOntoSourceDrive(folder, lowerDevice), "");
    EXPECT_EQ(RoadOntoSourceDrive(folder, (dir / "lower.img").string()), "");
}

TEST_F(WriteRoads, AFuseMountOfTheScannedImageWritesIntoIt) {
    if (!fs::exists(kFuse2fs)) GTEST_SKIP() << kFuse2fs << " is missing";
    const fs::path named = dir / "named.img", relative = dir / "relative.img";
    ASSERT_TRUE(MakeImage(named, 16 << 20));
    ASSERT_TRUE(MakeImage(relative, 16 << 20));
    // fuse2fs keeps the image's name as it was given: from another folder
    // the mount table's source leads nowhere, and only the server tells.
    if (!Mount({"/bin/sh", "-c", "cd \"$1\" && exec " + std::string(kFuse2fs) + " relative.img \"$2\"", "fuse2fs", dir.string()},
               dir / "mnt-relative"))
        GTEST_SKIP() << "fuse2fs cannot mount (no FUSE in this kernel?)";
    const pid_t relativeServer = Fuse2fsServing(relative);
    ASSERT_NE(relativeServer, 0) << "no fuse2fs process holds " << relative;
    ASSERT_TRUE(Mount({kFuse2fs, named.string()}, dir / "mnt-named"));
    ASSERT_NE(Fuse2fsServing(named), 0) << "no fuse2fs process holds " << named;

    const std::string intoRelative = (dir / "mnt-relative" / "out").string(), intoNamed = (dir / "mnt-named" / "out").string();
    EXPECT_EQ(RoadOntoSourceDrive(intoRelative, relative.string()),
              "FUSE server fuse2fs (pid " + std::to_string(relativeServer) + ") writing to " + relative.string());
    EXPECT_EQ(RoadOntoSourceDrive(intoNamed, named.string()), "FUSE file system in " + named.string());
    EXPECT_TRUE(FolderIsOnSourceDrive(intoRelative, relative.string()));
    // Each mount is judged by its own server, not by the other's.
    EXPECT_EQ(RoadOntoSourceDrive(intoRelative, named.string()), "");
    EXPECT_EQ(RoadOntoSourceDrive(intoNamed, relative.string()), "");
}

TEST_F(WriteRoads, EveryMemberOfABtrfsFileSystemTakesWrites) {
    if (!fs::exists(kMkfsBtrfs)) GTEST_SKIP() << kMkfsBtrfs << " is missing";
    for (const char* image : {"a.img", "b.img"}) {
        { std::ofstream(dir / image).put('\0'); }
        fs::resize_file(dir / image, 160 << 20);
    }
    const std::string a = Attach(dir / "a.img"), b = Attach(dir / "b.img");
    if (a.empty() || b.empty()) GTEST_SKIP() << "no loop devices";
    ASSERT_EQ(RunProgram({kMkfsBtrfs, "-q", "-f", "-d", "raid1", "-m", "raid1", a, b}).ExitStatus, 0);
    // The mount table names a alone; b holds a mirror of everything.
    if (!Mount({kMount, a}, dir / "bt")) GTEST_SKIP() << "cannot mount btrfs (not in this kernel?)";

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
    if (!Mount({kMount, "-t", "overlay", "overlay", "-o",
                "lowerdir=" + (dir / "lower").string() + ",upperdir=" + (dir / "bt" / "upper").string() +
                    ",workdir=" + (dir / "bt" / "work").string()},
               dir / "ovl"))
        GTEST_SKIP() << "cannot mount an overlay (no overlayfs in this kernel?)";
    EXPECT_EQ(RoadOntoSourceDrive((dir / "ovl" / "out").string(), b),
              "overlay upper layer " + (dir / "bt" / "upper").string() + ", btrfs file system on " + b);
}
