// The drive table and the same-drive rule on Windows, with the mapped test drive.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/SystemFile.h"
#include "platform/DriveIdentity.h"
#include "platform/DriveTable.h"
#include "platform/win32/TestDrive.h"

using namespace orvella;
using namespace orvella::test;

// The image is written first so the mapped test drive has a known 2 MiB behind it; the listed Size
// must match that byte count exactly, and the table must come back ordered by letter.
TEST(DriveTableWin32, ListsTheSystemsLettersWithTheirDevices) {
    WriteTestDriveImage(2 * 1024 * 1024);
    const std::vector<TDriveEntry> table = ListDrives();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const TDriveEntry& a, const TDriveEntry& b) { return a.Letter < b.Letter; }));
    const auto drive = FindDrive(table, TestDriveLetter());
    ASSERT_TRUE(drive.has_value()) << "the mapped drive is listed";
    EXPECT_EQ(drive->DevicePath, TestDriveDevice());
    EXPECT_EQ(drive->Size, 2u * 1024 * 1024) << "the size a scan of it reads";
    EXPECT_FALSE(drive->DisplayName.empty());
}

TEST(DriveTableWin32, EveryLetterNamesItsOwnVolume) {
    // A lone letter, with or without a colon and in either case, becomes the upper-case "\\.\X:"
    // device form; a digit, two letters, a trailing backslash or an empty text yields no path.
    EXPECT_EQ(DriveDevicePath("e:"), "\\\\.\\E:");
    EXPECT_EQ(DriveDevicePath("Q"), "\\\\.\\Q:");
    for (const char* notALetter : {"", "1:", "EE", "E:\\", ":"}) EXPECT_FALSE(DriveDevicePath(notALetter)) << notALetter;
}

// Any folder on the test drive is refused, even its root or a folder not made yet, while the same
// folder checked against another drive's device, or a temp folder beside an image file, is
// allowed.
TEST(DriveIdentityWin32, AFolderOnTheDriveBeingScannedIsRefused) {
    const std::string temp = ::testing::TempDir();
    const struct {
        std::string folder;
        std::string source;
        bool refused;
    } cases[] = {
        {TestDriveLetter() + "\\Recovered", TestDriveDevice(), true},
        {TestDriveLetter() + "\\", TestDriveDevice(), true},
        {TestDriveLetter() + "\\not\\made\\yet", TestDriveDevice(), true},
        {temp + "Recovered", TestDriveDevice(), false},
        {TestDriveLetter() + "\\Recovered", "\\\\.\\C:", false},
        // Writing beside an image file never changes the image's own bytes.
        {temp + "Recovered", temp + "card.img", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderIsOnSourceDrive(c.folder, c.source), c.refused) << c.folder << " / " << c.source;
}
