/*
 * Checks the drive-letter helpers: which texts count as a letter, how a drive table becomes the
 * tab-separated list and is searched by letter, and how a letter typed later is compared with the
 * note ListingNote saves of the last listing.
 */
#include <gtest/gtest.h>

#include "cli/DriveLetters.h"
#include "support/DriveEntries.h"

using namespace orvella;
using namespace orvella::test;

// One to three letters of either case followed by a colon, and nothing else, is a letter. Four
// letters, a digit, a missing colon or any path text around it are refused.
TEST(DriveLetters, OnlyALetterWithItsColonIsADriveLetter) {
    const struct {
        const char* source;
        bool letter;
    } cases[] = {{"E:", true},     {"e:", true},    {"Z:", true},         {"AB:", true}, {"zzz:", true},
                 {"ABCD:", false}, {"E", false},    {"E:/", false},       {"./E:", false}, {"1:", false},
                 {"/dev/sdb", false}, {"", false}, {":", false}};
    for (const auto& c : cases) EXPECT_EQ(IsDriveLetter(c.source), c.letter) << c.source;
}

TEST(DriveLetters, TheListShowsLetterCaptionDeviceAndSizeAndLettersFindTheirDevice) {
    std::vector<TDriveEntry> table(2);
    table[0] = MakeDrive("C:", "/dev/sda", "Samsung SSD 256 GB (C:)", 256060514304, TDriveKind::HardDisk);
    table[1] = MakeDrive("D:", "/dev/loop0", "card.img 33.5 MB (D:)", 33554432, TDriveKind::Image);
    // Each line holds, separated by tabs, the letter, then the caption shown as [letter] and its
    // text without the trailing (letter), then the device, then the size in bytes.
    EXPECT_EQ(DriveListText(table),
              "C:\t[C:] Samsung SSD 256 GB\t/dev/sda\t256060514304\n"
              "D:\t[D:] card.img 33.5 MB\t/dev/loop0\t33554432\n");
    // Lookup ignores case: d: finds D:.
    EXPECT_EQ(DeviceForLetter(table, "d:"), std::optional<std::string>("/dev/loop0"));
    EXPECT_EQ(DeviceForLetter(table, "E:"), std::nullopt);
}

// A label is written by whoever formatted the stick: its tabs and line
// breaks must not make a line of their own in the list.
TEST(DriveLetters, ControlCharactersInTheListAreEscaped) {
    std::vector<TDriveEntry> table(1);
    // Each control byte, including both bytes of a two-byte UTF-8 one, becomes \xNN in upper-case
    // hex. Only the real separators then remain tabs and line breaks.
    table[0] = MakeDrive("C:", "/dev/sdb1", "X\n\tD:\t[D:] fake\t/dev/sda\x7f\xC2\x9B 1.0 GB (C:)", 1, TDriveKind::Removable);
    const std::string text = DriveListText(table);
    EXPECT_EQ(text, "C:\t[C:] X\\x0A\\x09D:\\x09[D:] fake\\x09/dev/sda\\x7F\\xC2\\x9B 1.0 GB\t/dev/sdb1\t1\n");
    EXPECT_EQ(EscapeControlCharacters("Kamera \xC3\xBC"), "Kamera \xC3\xBC") << "other UTF-8 stays as it is";
}

// A letter typed after a listing must still be the drive the listing showed
// under it; a device plugged in since moves the letters on.
TEST(DriveLetters, ALetterIsCheckedAgainstTheLastListing) {
    std::vector<TDriveEntry> listed(2);
    listed[0] = MakeDrive("C:", "/dev/sda", "Disk 256 GB (C:)", 256, TDriveKind::HardDisk);
    listed[1] = MakeDrive("D:", "/dev/sdb", "Card 2.0 GB (D:)", 2000, TDriveKind::Removable);
    const std::string note = ListingNote(listed);

    EXPECT_EQ(ListedDeviceIfChanged(note, listed[1]), std::nullopt) << "the same drive";
    TDriveEntry moved = MakeDrive("D:", "/dev/loop0", "snap 50 MB (D:)", 50, TDriveKind::Image);
    // Same letter but another device: the device the listing showed is returned.
    EXPECT_EQ(ListedDeviceIfChanged(note, moved), std::optional<std::string>("/dev/sdb"));
    TDriveEntry swapped = MakeDrive("D:", "/dev/sdb", "Other card 8.0 GB (D:)", 8000, TDriveKind::Removable);
    // The same device with another caption and size also counts as changed.
    EXPECT_EQ(ListedDeviceIfChanged(note, swapped), std::optional<std::string>("/dev/sdb")) << "another medium";
    TDriveEntry unlisted = MakeDrive("E:", "/dev/sdc", "New (E:)", 1, TDriveKind::Removable);
    // With nothing to compare with, whether the letter is unlisted or the note is empty, the
    // result is nullopt and not a changed device.
    EXPECT_EQ(ListedDeviceIfChanged(note, unlisted), std::nullopt) << "nothing listed to compare with";
    EXPECT_EQ(ListedDeviceIfChanged("", listed[0]), std::nullopt);
}
