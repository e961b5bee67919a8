#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DriveIdentity.h"

using namespace orvella;
namespace fs = std::filesystem;

TEST(DriveIdentity, AnImageFileIsItselfNotTheDriveItLivesOn) {
    // Writing next to an image never changes the image's own bytes.
    const fs::path dir = fs::path(::testing::TempDir());
    EXPECT_FALSE(FolderIsOnSourceDrive(dir.string(), (dir / "card.img").string()));
    EXPECT_FALSE(FolderIsOnSourceDrive(dir.string(), "/dev/null"));
}

TEST(DriveIdentity, TheMountTableNamesTheDeviceOfTheLongestMountPoint) {
    const std::string mountInfo =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "30 22 0:45 / /home rw shared:1 - btrfs /dev/nvme0n1p3 rw,subvol=/home\n"
        "31 22 7:0 / /mnt/my\\040card rw - ext4 /dev/loop0 rw\n"
        "32 30 0:46 / /home rw - btrfs /dev/sdc1 rw\n"
        "33 22 0:47 / /tmp rw - tmpfs tmpfs rw\n";
    const struct {
        const char* path;
        const char* source;
    } cases[] = {{"/home/user/Recovered", "/dev/sdc1"},  // the later mount on /home hides the first
                 {"/homework", "/dev/sda1"},
                 {"/", "/dev/sda1"},
                 {"/mnt/my card/out", "/dev/loop0"},
                 {"/mnt/my", "/dev/sda1"},
                 {"/tmp/x", "tmpfs"}};
    for (const auto& c : cases) EXPECT_EQ(MountSourceOf(c.path, mountInfo), c.source) << c.path;
}
