/*
 * Tests the drive table built from a fake sysfs block folder and udev label folder under a fresh
 * test folder. The FakeSystem fixture makes device nodes with attribute files, links each one into
 * the class folder and adds label links. ListDrives then runs against those roots. The checks
 * cover order, letters, display names, sizes and kinds, letter names in both directions, size
 * text, mount points read from a given mountinfo file, and which loop devices show a whole image.
 * One test needs root and a real loop device, and it skips where either is missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/DriveTable.h"
#include "support/DriveEntries.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "support/posix/LoopDevice.h"

using namespace orvella;
namespace fs = std::filesystem;

namespace {

// A /sys/class/block and /dev/disk/by-label of our own making, laid out as
// the kernel and udev lay them out: class entries are links to device nodes,
// partitions are nodes inside their disk's node.
struct FakeSystem : ::testing::Test {
    void SetUp() override {
        // Both folders are made here so Roots() names existing paths;
        // NoBlockFolderGivesAnEmptyTable deletes sys again to test the missing case.
        root = test::FreshTestFolder("orvella_drives");
        fs::create_directories(root / "sys/class/block");
        fs::create_directories(root / "dev/disk/by-label");
    }
    void TearDown() override { fs::remove_all(root); }

    TDriveTableRoots Roots() const {
        // Points the block, dev and label roots into the fake tree; a test that needs a mount
        // table sets MountInfo on the result itself.
        return test::FakeDriveTableRoots((root / "sys/class/block").string(), (root / "dev").string(),
                                         (root / "dev/disk/by-label").string());
    }

    // A device node under /sys/devices with the given attribute files.
    void Device(const std::string& node, const std::map<std::string, std::string>& files) {
        // The class link is named after the last part of node, as the kernel names it, so
        // "…/sda/sda1" gives a class entry sda1 that resolves inside sda's own folder.
        const fs::path folder = root / "sys/devices" / node;
        fs::create_directories(folder);
        for (const auto& [name, text] : files) {
            // Attribute names may contain a subfolder, such as device/model or loop/backing_file,
            // so that parent is made first.
            fs::create_directories((folder / name).parent_path());
            // Each value gets a trailing newline as real sysfs files have, so the reader must
            // strip it before using the text.
            std::ofstream(folder / name) << text << "\n";
        }
        fs::create_directory_symlink(folder, root / "sys/class/block" / folder.filename());
    }

    void Label(const std::string& escapedLabel, const std::string& device) {
        // The link is relative, as udev writes it: two levels up from dev/disk/by-label is dev, so
        // "sdb1" resolves to root/dev/sdb1. The label stays escaped, as in "MY\x20PHOTOS".
        fs::create_symlink("../../" + device, root / "dev/disk/by-label" / escapedLabel);
    }

    fs::path root;
};

// Gives the kind as text so a failed EXPECT prints a readable name; "?" appears only for a value
// outside the listed cases.
const char* KindName(TDriveKind kind) {
    switch (kind) {
        case TDriveKind::Removable: return "Removable";
        case TDriveKind::HardDisk: return "HardDisk";
        case TDriveKind::Optical: return "Optical";
        case TDriveKind::FlashCard: return "FlashCard";
        case TDriveKind::Image: return "Image";
    }
    return "?";
}

}  // namespace

TEST_F(FakeSystem, ListsDisksPartitionsAndBackedLoopDevicesInNameOrder) {
    const std::string ata = "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/";
    const std::string usb = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/";
    // Size files count 512-byte sectors: 3907029168 × 512 = 2000398934016 bytes, shown as 2.0 TB.
    // The model's trailing blanks are gone from the expected name.
    Device(ata + "sda", {{"size", "3907029168"}, {"removable", "0"}, {"device/model", "ST2000DM008-2FR1    "}});
    Device(ata + "sda/sda1", {{"size", "204800"}, {"partition", "1"}});
    // sda10 is expected after sda2, so the number in a name is compared by value and not by bytes.
    Device(ata + "sda/sda10", {{"size", "1"}, {"partition", "10"}});
    Device(ata + "sda/sda2", {{"size", "100"}, {"partition", "2"}});
    Device(usb + "sdb", {{"size", "3913728"}, {"removable", "0"}, {"device/model", "Cruzer Blade"}});
    Device(usb + "sdb/sdb1", {{"size", "3911680"}, {"partition", "1"}});
    Label("MY\\x20PHOTOS", "sdb1");
    // A reader with size 0 has no entry in the expected list, so drives with no bytes are left
    // out.
    Device(usb + "sdc", {{"size", "0"}, {"removable", "1"}, {"device/model", "Card Reader"}});  // no card in it
    Device("pci0000:00/firewire/block/sdd", {{"size", "7741440"}, {"removable", "1"}, {"device/model", "SD Reader"}});
    Device("pci0000:00/ata2/block/sr0", {{"size", "9180416"}, {"removable", "1"}, {"device/model", "DVD-RAM UJ8HC"}});
    // An mmc card has no device/model; its name comes from device/name and its kind is FlashCard.
    Device("platform/mmc0/mmc0:aaaa/block/mmcblk0", {{"size", "62333952"}, {"removable", "0"}, {"device/name", "SD32G"}});
    Device("platform/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1", {{"size", "62325760"}, {"partition", "1"}});
    Label("EOS_DIGITAL", "mmcblk0p1");
    Device("pci0000:00/nvme/nvme0/nvme0n1", {{"size", "1000215216"}, {"device/model", "WDC PC SN530"}});
    Device("pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p1", {{"size", "1048576"}, {"partition", "1"}});
    // The hidden nvme controller path with the same size is not listed; only nvme0n1 and its
    // partition are.
    Device("pci0000:00/nvme/nvme0/nvme0c0n1", {{"size", "1000215216"}, {"hidden", "1"}});
    // Shown as /dev/cciss/c0d0: the "!" in the class name stands for a slash in the device path.
    Device("pci0000:00/cciss/block/cciss!c0d0", {{"size", "2000"}, {"device/model", "LOGICAL VOLUME"}});
    // 65536 sectors × 512 = 33554432 bytes, shown as 33.5 MB, and named by the backing file's last
    // component, card.img.
    Device("virtual/block/loop0", {{"size", "65536"}, {"loop/backing_file", "/home/u/card.img"}});
    // loop1 (size 0) and loop2 (no backing file) both have no entry.
    Device("virtual/block/loop1", {{"size", "0"}});
    Device("virtual/block/loop2", {{"size", "100"}});  // a size but no backing file
    Device("virtual/block/loop10", {{"size", "2048"}, {"loop/backing_file", "/srv/images/old card.img"}});
    Device("virtual/block/loop10/loop10p1", {{"size", "1024"}, {"partition", "1"}});
    Label("IMGPART", "loop10p1");
    // ram0 and zram0 have no entries in the expected list.
    Device("virtual/block/ram0", {{"size", "8192"}});
    Device("virtual/block/zram0", {{"size", "8388608"}});

    // Rows are in device-name order and take letters from C: on. A labelled partition shows its
    // label with the parent's name in parentheses, and an unlabelled one shows the parent's name.
    const struct {
        const char* devicePath;
        const char* displayName;
        uint64_t size;
        const char* kind;
    } expected[] = {
        {"/dev/cciss/c0d0", "LOGICAL VOLUME 1.0 MB (C:)", 1024000, "HardDisk"},
        {"/dev/loop0", "card.img 33.5 MB (D:)", 33554432, "Image"},
        {"/dev/loop10", "old card.img 1.0 MB (E:)", 1048576, "Image"},
        {"/dev/loop10p1", "IMGPART (old card.img) 524 kB (F:)", 524288, "Image"},
        {"/dev/mmcblk0", "SD32G 31.9 GB (G:)", 31914983424, "FlashCard"},
        {"/dev/mmcblk0p1", "EOS_DIGITAL (SD32G) 31.9 GB (H:)", 31910789120, "FlashCard"},
        {"/dev/nvme0n1", "WDC PC SN530 512 GB (I:)", 512110190592, "HardDisk"},
        {"/dev/nvme0n1p1", "WDC PC SN530 536 MB (J:)", 536870912, "HardDisk"},
        {"/dev/sda", "ST2000DM008-2FR1 2.0 TB (K:)", 2000398934016, "HardDisk"},
        {"/dev/sda1", "ST2000DM008-2FR1 104 MB (L:)", 104857600, "HardDisk"},
        {"/dev/sda2", "ST2000DM008-2FR1 51.2 kB (M:)", 51200, "HardDisk"},
        {"/dev/sda10", "ST2000DM008-2FR1 512 B (N:)", 512, "HardDisk"},
        {"/dev/sdb", "Cruzer Blade 2.0 GB (O:)", 2003828736, "Removable"},
        {"/dev/sdb1", "MY PHOTOS (Cruzer Blade) 2.0 GB (P:)", 2002780160, "Removable"},
        {"/dev/sdd", "SD Reader 3.9 GB (Q:)", 3963617280, "Removable"},
        {"/dev/sr0", "DVD-RAM UJ8HC 4.7 GB (R:)", 4700372992, "Optical"},
    };
    const std::vector<TDriveEntry> table = ListDrives(Roots());
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        // Adding 4 skips "/dev" in the expected path so the rest attaches to the fake dev root:
        // "/dev/sda1" becomes root/dev/sda1.
        const std::string devicePath = (root / "dev").string() + (expected[i].devicePath + 4);
        // Row i gets letter 'C' + i: row 0 is C:, row 15 (sr0) is R:.
        EXPECT_EQ(table[i].Letter, std::string(1, static_cast<char>('C' + i)) + ":");
        EXPECT_EQ(table[i].DevicePath, devicePath);
        EXPECT_EQ(table[i].DisplayName, expected[i].displayName);
        EXPECT_EQ(table[i].Size, expected[i].size) << expected[i].devicePath;
        EXPECT_STREQ(KindName(table[i].Kind), expected[i].kind) << expected[i].devicePath;
    }
}

// Many loop devices (snap packages) sort before the disks: the card must not
// fall off the end of the alphabet.
TEST_F(FakeSystem, LettersGoOnPastZ) {
    // Thirty drives of 8 sectors (4096 bytes, "4.0 kB"). Letters start at C, so index 23 is Z, 24
    // is AA and 29 is AF. vd29 being last again shows numeric name order.
    for (int i = 0; i < 30; ++i) Device("virtio/block/vd" + std::to_string(i), {{"size", "8"}});
    const std::vector<TDriveEntry> table = ListDrives(Roots());
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table[23].Letter, "Z:");
    EXPECT_EQ(table[24].Letter, "AA:");
    EXPECT_EQ(table.back().DisplayName, "vd29 4.0 kB (AF:)");
    // The lookup accepts the letter in lower case.
    EXPECT_EQ(FindDrive(table, "af:")->DevicePath, table.back().DevicePath);
}

// Letter names count like spreadsheet columns: A–Z are 0–25, AA–ZZ are 26–701, AAA is 702 and ZZZ
// is 26 + 676 + 17576 − 1 = 18277.
TEST(DriveTable, LetterNamesAndNumbers) {
    const struct {
        size_t number;
        const char* name;
    } rows[] = {{0, "A:"}, {2, "C:"}, {25, "Z:"}, {26, "AA:"}, {27, "AB:"}, {51, "AZ:"}, {52, "BA:"},
                {701, "ZZ:"}, {702, "AAA:"}, {18277, "ZZZ:"}};
    for (const auto& row : rows) {
        EXPECT_EQ(DriveLetterName(row.number), row.name);
        EXPECT_EQ(DriveLetterNumber(row.name), row.number) << row.name;
    }
    EXPECT_EQ(DriveLetterNumber("ab"), 27u) << "either case, colon optional";
    // Rejected: empty text, a bare colon, more than three letters, digits, a doubled colon, a path
    // and a non-ASCII letter.
    for (const char* bad : {"", ":", "AAAA:", "A1:", "A::", "/dev/sdb", "Ä:"})
        EXPECT_FALSE(DriveLetterNumber(bad).has_value()) << bad;
}

TEST_F(FakeSystem, NoBlockFolderGivesAnEmptyTable) {
    // Without sys/class/block, ListDrives gives an empty table rather than failing.
    fs::remove_all(root / "sys");
    EXPECT_TRUE(ListDrives(Roots()).empty());
}

TEST(DriveTable, FindDriveByLetter) {
    std::vector<TDriveEntry> table(3);
    table[0].Letter = "C:", table[1].Letter = "D:", table[2].Letter = "E:";
    table[2].DevicePath = "/dev/sdb1";
    for (const char* letter : {"E:", "e:", "E", "e"}) {
        const auto found = FindDrive(table, letter);
        ASSERT_TRUE(found.has_value()) << letter;
        EXPECT_EQ(found->DevicePath, "/dev/sdb1");
    }
    // Only an exact letter with an optional colon matches; "AE:" is a valid name but not in the
    // table.
    for (const char* letter : {"F:", "", ":", "EE", "E:\\", "E;", "/dev/sdb1", "AE:"})
        EXPECT_FALSE(FindDrive(table, letter).has_value()) << letter;
}

TEST(DriveTable, FormatDriveSize) {
    // Units step by 1000. Below 100 one decimal is kept, so 4194304 gives 4.19 and shows as 4.1
    // MB. The largest uint64 stays in TB: 18446744 TB.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {4194304, "4.1 MB"},
        {512000000, "512 MB"},
        {999999999, "999 MB"},
        {1000000000, "1.0 GB"},
        {1999999999, "1.9 GB"},          // truncated, never rounded up
        {31914983424, "31.9 GB"},
        {99999999999, "99.9 GB"},
        {100000000000, "100 GB"},
        {1000000000000, "1.0 TB"},
        {18446744073709551615u, "18446744 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDriveSize(c.bytes), c.text) << c.bytes;
}

// A real loop device over an image; needs root, skipped elsewhere.
TEST(DriveTable, ListsARealLoopDeviceWithItsImageName) {
    // Skips rather than fails without root, because setting up a loop device needs it.
    if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    if (!fs::exists(test::kLosetup)) GTEST_SKIP() << test::kLosetup << " is missing";
    const fs::path dir = test::FreshTestFolder("orvella_table");
    const fs::path image = dir / "orvella table.img";
    // 4 << 20 = 4194304 bytes, shown as "4.1 MB" and as a size of exactly 4u << 20.
    test::WriteSparse(image, 4 << 20);
    std::vector<TDriveEntry> table;
    std::string device;
    // The identity is read before the loop device exists, while the image file is certain to be
    // there.
    const auto imageIdentity = ImageFileIdentity(image.string());
    {
        const test::TLoopDevice loop(image);
        if (!loop) {
            fs::remove_all(dir);
            GTEST_SKIP() << "no loop device: " << loop.Error();
        }
        device = loop.Device();
        // With no roots given, ListDrives reads the running system.
        table = ListDrives();
    }
    fs::remove_all(dir);

    const auto entry = std::find_if(table.begin(), table.end(), [&](const TDriveEntry& e) { return e.DevicePath == device; });
    ASSERT_NE(entry, table.end()) << device << " is not in the table";
    EXPECT_EQ(entry->Kind, TDriveKind::Image);
    EXPECT_EQ(entry->Size, 4u << 20);
    EXPECT_EQ(entry->DisplayName, image.filename().string() + " 4.1 MB (" + entry->Letter + ")");
    EXPECT_EQ(FindDrive(table, entry->Letter)->DevicePath, device);
    // loop.Device() maps the whole image from its start, so the entry's ImageFile must equal the
    // file's identity.
    EXPECT_EQ(entry->ImageFile, imageIdentity) << "it shows the whole image";
    EXPECT_FALSE(entry->HoldsSystem);
    EXPECT_EQ(entry->MountPoint, "");

    // The device the running system's root lies on is marked, where it is a listed one.
    struct stat rootInfo {};
    // The root folder's st_dev is compared with each entry's identity to find the drive holding
    // the running system.
    ASSERT_EQ(::stat("/", &rootInfo), 0);
    const auto system = std::find_if(table.begin(), table.end(),
                                     [&](const TDriveEntry& e) { return e.Identity.Device == rootInfo.st_dev; });
    // That drive is checked only when it is listed; on overlay or network roots it may not be.
    if (system != table.end()) {
        EXPECT_TRUE(system->HoldsSystem) << system->DevicePath;
        EXPECT_EQ(system->MountPoint, "/");
    }
}

// Where a drive is mounted comes from the mount table: by the device's
// number, or by the source a file system such as btrfs names instead. A
// folder of it bound elsewhere is not where it is mounted.
TEST_F(FakeSystem, ADriveShowsWhereItIsMountedAndALoopDeviceTheImageItShowsWhole) {
    const std::string usb = "pci0000:00/usb2/2-1/host6/block/";
    Device(usb + "sdb", {{"size", "3913728"}, {"dev", "8:16"}});
    Device(usb + "sdb/sdb1", {{"size", "3911680"}, {"partition", "1"}, {"dev", "8:17"}});
    Device(usb + "sdc", {{"size", "2048"}, {"dev", "8:32"}});
    const fs::path image = root / "card.img";
    test::WriteSparse(image, 1 << 20);
    Device("virtual/block/loop0", {{"size", "2048"}, {"dev", "7:0"}, {"loop/backing_file", image.string()}, {"loop/offset", "0"}});
    Device("virtual/block/loop0/loop0p1", {{"size", "1024"}, {"partition", "1"}, {"dev", "259:0"}});
    Device("virtual/block/loop1", {{"size", "1024"}, {"dev", "7:1"}, {"loop/backing_file", image.string()}, {"loop/offset", "4096"}});
    // Entry 30 binds /DCIM from sdb1 and is not where sdb1 is mounted; entry 31 mounts it at its
    // root with \040 standing for a blank. Entry 32 has device number 0:45, which matches no
    // drive, so sdc is found by the btrfs source path.
    std::ofstream(root / "mountinfo")
        << "30 1 8:17 /DCIM /srv/bound rw - vfat /dev/sdb1 rw\n"
           "31 1 8:17 / /media/anna/EOS\\040DIGITAL rw,nosuid - vfat /dev/sdb1 rw\n"
           "32 1 0:45 / /mnt/pool rw - btrfs " + (root / "dev/sdc").string() + " rw\n";
    TDriveTableRoots roots = Roots();
    // Only this test gives a mount table; the fake roots alone give none.
    roots.MountInfo = (root / "mountinfo").string();
    std::map<std::string, TDriveEntry> byName;
    // Entries are keyed by the last part of the device path, so checks can name a drive.
    for (const TDriveEntry& entry : ListDrives(roots)) byName[fs::path(entry.DevicePath).filename().string()] = entry;

    EXPECT_EQ(byName.at("sdb").MountPoint, "");
    EXPECT_EQ(byName.at("sdb1").MountPoint, "/media/anna/EOS DIGITAL");
    EXPECT_EQ(byName.at("sdc").MountPoint, "/mnt/pool");
    EXPECT_EQ(byName.at("loop0").ImageFile, ImageFileIdentity(image.string()));
    EXPECT_FALSE(byName.at("loop0p1").ImageFile.has_value()) << "a part of the image shows other bytes";
    EXPECT_FALSE(byName.at("loop1").ImageFile.has_value()) << "from an offset on: other bytes";
    EXPECT_FALSE(byName.at("sdb").ImageFile.has_value());
    // No system folder is given, so no entry may be marked as holding the system.
    for (const auto& [name, entry] : byName) EXPECT_FALSE(entry.HoldsSystem) << name << ": no system folder given";
}
