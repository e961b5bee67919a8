#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/DriveIdentity.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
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

namespace {

// A fake sysfs and /proc around a real folder: the folder's file system
// device is whatever a case makes it, and the mount table and the processes
// are the case's own, so the machine's real mounts lead nowhere.
class FakeDeviceTree : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(FreshTestFolder("orvella_fake_tree"));
        folder = root / "folder";
        fs::create_directories(folder);
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        folderDevice = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        roots.Sys = (root / "sys").string();
        roots.Proc = (root / "proc").string();
        fs::create_directories(root / "sys" / "dev" / "block");
        Mounts("");
        for (const char* image : {"card.img", "other.img"}) std::ofstream(root / image) << "bytes";

        Device("pci/block/sdb", "8:16");
        Device("pci/block/sdb/sdb1", "8:17");
        Device("pci/block/sdb/sdb2", "8:18");
        Device("pci/block/sdc", "8:32");
        Device("pci/block/sdc/sdc1", "8:33");
        Device("virtual/block/loop6", "7:6");
        std::ofstream(Write(root / "sys/devices/virtual/block/loop6/loop/backing_file")) << (root / "card.img").string() << "\n";
        Device("virtual/block/dm-0", "253:0", {"pci/block/sdb/sdb1"});
        Device("virtual/block/md0", "9:0", {"pci/block/sdc/sdc1", "virtual/block/loop6"});
        Device("virtual/block/dm-1", "253:1", {"virtual/block/md0"});
        Device("virtual/block/dm-2", "253:2", {"virtual/block/dm-3"});  // a loop sysfs should never show
        Device("virtual/block/dm-3", "253:3", {"virtual/block/dm-2"});
    }
    void TearDown() override { fs::remove_all(root); }

    static fs::path Write(const fs::path& file) {
        fs::create_directories(file.parent_path());
        return file;
    }
    // A block device at sys/devices/<path>, built on the devices at members.
    void Device(const std::string& path, const std::string& number, const std::vector<std::string>& members = {}) {
        const fs::path node = root / "sys/devices" / path;
        std::ofstream(Write(node / "dev")) << number << "\n";
        for (const std::string& member : members) {
            fs::create_directories(node / "slaves");
            fs::create_directory_symlink(root / "sys/devices" / member, node / "slaves" / fs::path(member).filename());
        }
        fs::create_directory_symlink(node, root / "sys/dev/block" / number);
    }
    // The folder's file system lies on the device at sys/devices/<path>; on
    // a device sysfs does not know when path is empty.
    void FolderOn(const std::string& path) {
        fs::remove(root / "sys/dev/block" / folderDevice);
        if (!path.empty()) fs::create_directory_symlink(root / "sys/devices" / path, root / "sys/dev/block" / folderDevice);
    }
    // The mount table: "/" of no known device, then the given lines.
    void Mounts(const std::string& lines) {
        std::ofstream(Write(root / "proc/self/mountinfo")) << "1 0 " << folderDevice << " / / rw - ext4 /nonexistent rw\n" << lines;
    }
    // A block device node with a number of the fake tree; empty where this
    // process may not make one.
    std::string Node(const std::string& name, unsigned majorNumber, unsigned minorNumber) {
        const fs::path node = root / "dev" / name;
        fs::create_directories(node.parent_path());
        if (mknod(node.c_str(), S_IFBLK | 0600, makedev(majorNumber, minorNumber)) != 0) return std::string();
        return node.string();
    }
    std::string Road(const std::string& source) { return RoadOntoSourceDrive(folder.string(), source, roots); }

    fs::path root, folder;
    std::string folderDevice;
    TDriveIdentityRoots roots;
};

}  // namespace

TEST_F(FakeDeviceTree, AStackedDeviceIsFollowedThroughItsMembersToTheImageBelow) {
    const std::string card = (root / "card.img").string(), other = (root / "other.img").string();
    const struct {
        const char* folderOn;
        std::string source, road;
    } cases[] = {
        {"virtual/block/md0", card, "file system on /dev/md0 over /dev/loop6 backed by " + card},
        {"virtual/block/dm-1", card, "file system on /dev/dm-1 over /dev/md0 over /dev/loop6 backed by " + card},
        {"virtual/block/md0", other, ""},
        {"virtual/block/dm-0", card, ""},
        {"virtual/block/dm-2", card, ""},  // the loop ends, nothing found
        {"", card, ""},
    };
    for (const auto& c : cases) {
        FolderOn(c.folderOn);
        EXPECT_EQ(Road(c.source), c.road) << c.folderOn << " / " << c.source;
        EXPECT_EQ(FolderIsOnSourceDrive(folder.string(), c.source), false) << "the machine's own sysfs knows none of it";
    }
}

TEST_F(FakeDeviceTree, AStackedDeviceSharesBytesWithTheDisksOfItsMembers) {
    const std::string sdb = Node("sdb", 8, 16), sdb1 = Node("sdb1", 8, 17), sdc = Node("sdc", 8, 32),
                      dm0 = Node("dm-0", 253, 0);
    if (sdb.empty()) GTEST_SKIP() << "cannot make device nodes (needs root)";
    const struct {
        const char* folderOn;
        std::string source, road;
    } cases[] = {
        {"virtual/block/dm-0", sdb, "file system on /dev/dm-0 over /dev/sdb1, a part of the scanned /dev/sdb"},
        {"virtual/block/dm-0", sdb1, "file system on /dev/dm-0 over /dev/sdb1"},
        {"virtual/block/dm-0", sdc, ""},
        {"virtual/block/dm-1", sdc, "file system on /dev/dm-1 over /dev/md0 over /dev/sdc1, a part of the scanned /dev/sdc"},
        // The scanned device is the stacked one.
        {"pci/block/sdb/sdb1", dm0, "file system on /dev/sdb1 (scanned as /dev/dm-0 over /dev/sdb1)"},
        {"pci/block/sdb", dm0, "file system on /dev/sdb, which holds the scanned /dev/dm-0 over /dev/sdb1"},
        {"pci/block/sdb/sdb2", dm0, ""},
    };
    for (const auto& c : cases) {
        FolderOn(c.folderOn);
        EXPECT_EQ(Road(c.source), c.road) << c.folderOn << " / " << c.source;
    }
}

// Where the file system cannot be asked for its id, the btrfs file system
// whose devices include the mount's source gives all its members.
TEST_F(FakeDeviceTree, EveryMemberOfABtrfsFileSystemTakesWrites) {
    const std::string sdb = Node("sdb", 8, 16), sdc1 = Node("sdc1", 8, 33);
    if (sdb.empty()) GTEST_SKIP() << "cannot make device nodes (needs root)";
    const fs::path members = root / "sys/fs/btrfs/73547d71-be94-4930-a13b-5f8dda9a4f1f/devices";
    fs::create_directories(members);
    fs::create_directories(root / "sys/fs/btrfs/features");
    fs::create_directory_symlink(root / "sys/devices/pci/block/sdc/sdc1", members / "sdc1");
    fs::create_directory_symlink(root / "sys/devices/pci/block/sdb/sdb2", members / "sdb2");
    FolderOn("");  // btrfs gives its files a device number of no block device
    Mounts("2 1 " + folderDevice + " / " + folder.string() + " rw - btrfs " + sdc1 + " rw,subvol=/\n");
    EXPECT_EQ(Road(sdb), "btrfs file system on /dev/sdb2, a part of the scanned /dev/sdb");
    Mounts("2 1 " + folderDevice + " / " + folder.string() + " rw - ext4 " + sdc1 + " rw\n");
    EXPECT_EQ(Road(sdb), "");
}

// Which FUSE servers a folder on a FUSE mount is judged by: the one that
// holds the mount's source; failing that, every one but those that serve
// another mount alone.
TEST_F(FakeDeviceTree, WritesIntoAFuseMountReachWhatItsServerHolds) {
    struct stat fuse;
    if (stat("/dev/fuse", &fuse) != 0 || !S_ISCHR(fuse.st_mode)) GTEST_SKIP() << "no /dev/fuse to point a fake server at";
    const std::string card = (root / "card.img").string(), other = (root / "other.img").string();
    struct THeld {
        std::string path;
        bool writable;
        bool ended = false;  // the process ends while its handles are read
    };
    struct TProcess {
        const char* pid;
        int fuseHandles;
        std::vector<THeld> held;
    };
    const struct {
        const char* what;
        std::string mountSource, otherMountSource;
        std::vector<TProcess> processes;
        std::string road;
    } cases[] = {
        {"the server holds the image its relative source names", "card.img", "",
         {{"100", 1, {{card, true}}}, {"101", 0, {{other, true}}}},
         "FUSE server fuse2fs (pid 100) writing to " + card},
        {"the server holds the image for reading only", "card.img", "", {{"100", 1, {{card, false}}}}, ""},
        {"a process without /dev/fuse serves nothing", "host:/share", "", {{"101", 0, {{card, true}}}}, ""},
        {"no server holds the source: every server counts", "host:/share", "",
         {{"100", 1, {{other, true}}}, {"102", 1, {{card, true}}}},
         "FUSE server fuse2fs (pid 102) writing to " + card},
        {"...but one serving another mount alone", "host:/share", card, {{"102", 1, {{card, true}}}}, ""},
        {"...unless it serves more than one", "host:/share", card, {{"102", 2, {{card, true}}}},
         "FUSE server fuse2fs (pid 102) writing to " + card},
        {"the server of this mount is known, another one is not judged", "other.img", card,
         {{"100", 1, {{other, true}}}, {"102", 1, {{card, true}}}}, ""},
        {"a mount's absolute source is judged itself", card, "", {}, "FUSE file system in " + card},
        {"a server that ends while it is looked at counts as writing", "card.img", "",
         {{"100", 1, {{card, false, true}}}}, "FUSE server fuse2fs (pid 100) writing to " + card},
    };
    for (const auto& c : cases) {
        fs::remove_all(root / "proc");
        FolderOn("");
        Mounts("2 1 0:99 / " + folder.string() + " rw - fuse.ext4 " + c.mountSource + " rw\n" +
               (c.otherMountSource.empty() ? "" : "3 1 0:98 / /elsewhere rw - fuseblk " + c.otherMountSource + " rw\n"));
        for (const TProcess& process : c.processes) {
            const fs::path dir = root / "proc" / process.pid;
            std::ofstream(Write(dir / "comm")) << "fuse2fs\n";
            fs::create_directories(dir / "fd");
            fs::create_directories(dir / "fdinfo");
            int fd = 3;
            for (int i = 0; i < process.fuseHandles; ++i, ++fd) fs::create_symlink("/dev/fuse", dir / "fd" / std::to_string(fd));
            for (const THeld& held : process.held) {
                fs::create_symlink(held.path, dir / "fd" / std::to_string(fd));
                const fs::path info = dir / "fdinfo" / std::to_string(fd++);
                // The read of a vanished process's file fails (ESRCH); so does a folder's.
                if (held.ended)
                    fs::create_directories(info);
                else
                    std::ofstream(info) << "pos:\t0\nflags:\t" << (held.writable ? "0100002" : "0100000") << "\n";
            }
        }
        const std::string source = c.road.empty() || c.road.find(card) != std::string::npos ? card : other;
        EXPECT_EQ(Road(source), c.road) << c.what;
    }
}
