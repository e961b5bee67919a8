#include <gtest/gtest.h>

#include "cli/DriveLetters.h"

using namespace orvella;

TEST(DriveLetters, OnlyALetterWithItsColonIsADriveLetter) {
    const struct {
        const char* source;
        bool letter;
    } cases[] = {{"E:", true}, {"e:", true}, {"Z:", true}, {"E", false}, {"E:/", false},
                 {"./E:", false}, {"1:", false}, {"/dev/sdb", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsDriveLetter(c.source), c.letter) << c.source;
}

TEST(DriveLetters, TheListShowsLetterCaptionDeviceAndSizeAndLettersFindTheirDevice) {
    std::vector<TDriveEntry> table(2);
    table[0] = {"C:", "/dev/sda", "Samsung SSD 256 GB (C:)", 256060514304, TDriveKind::HardDisk};
    table[1] = {"D:", "/dev/loop0", "card.img 33.5 MB (D:)", 33554432, TDriveKind::Image};
    EXPECT_EQ(DriveListText(table),
              "C:\t[C:] Samsung SSD 256 GB\t/dev/sda\t256060514304\n"
              "D:\t[D:] card.img 33.5 MB\t/dev/loop0\t33554432\n");
    EXPECT_EQ(DeviceForLetter(table, "d:"), std::optional<std::string>("/dev/loop0"));
    EXPECT_EQ(DeviceForLetter(table, "E:"), std::nullopt);
}
