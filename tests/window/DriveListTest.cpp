// The drive list: captions by the letter rule, image files as further
// drives, and the last item that asks for one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FakeForm.h"
#include "base/SystemFile.h"
#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"
#include "window/DriveList.h"
#include "support/DriveEntries.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

TEST(DriveCaption, MovesTheLetterPartToTheFront) {
    const struct {
        const char* displayName;
        const char* caption;
    } rows[] = {
        {"Removable Disk (E:)", "[E:] Removable Disk "},
        {"SanDisk Ultra 31.9 GB (F:)", "[F:] SanDisk Ultra 31.9 GB "},
        // The first ":)" is the letter's; a parenthesised part before it stays.
        {"share (\\\\server) (Z:)", "[Z:] share (\\\\server) "},
        {"(C:)", "[C:] "},
        {"No letter here", "No letter here"},
        {":) smile", ":) smile"},
        {"x:) odd", "x:) odd"},
        {"Kamera \xC3\xBC 2.0 GB (G:)", "[G:] Kamera \xC3\xBC 2.0 GB "},
        {"vd29 4.0 kB (AF:)", "[AF:] vd29 4.0 kB "},  // past Z:
        {"Stick (ABC:)", "[ABC:] Stick "},
    };
    for (const auto& row : rows) EXPECT_EQ(DriveCaption(row.displayName), row.caption) << row.displayName;
}

TEST(DriveList, LettersRunOnFromTheLastDrivePastZ) {
    EXPECT_EQ(NextFreeLetter({}), "C:");
    std::vector<TDriveEntry> entries(2);
    entries[0].Letter = "C:";
    entries[1].Letter = "F:";
    EXPECT_EQ(NextFreeLetter(entries), "G:");
    entries[1].Letter = "Z:";
    EXPECT_EQ(NextFreeLetter(entries), "AA:");
    entries[0].Letter = "AZ:";
    EXPECT_EQ(NextFreeLetter(entries), "BA:");
    entries[0].Letter = "ZZZ:";
    EXPECT_EQ(NextFreeLetter(entries), "") << "past the last letter there is none";
}

struct DriveListFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_drivelist");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string MakeFile(const std::string& name, size_t size, char fill = '\0') {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, fill);
        return (dir / name).string();
    }
    static std::vector<TDriveEntry> TwoDrives() {
        std::vector<TDriveEntry> drives(2);
        drives[0] = MakeDrive("C:", "/dev/sda", "WDC Disk 500.1 GB (C:)", 500107862016ULL, TDriveKind::HardDisk);
        drives[1] = MakeDrive("D:", "/dev/sdb1", "CARD 1.9 GB (D:)", 1939865600ULL, TDriveKind::Removable);
        return drives;
    }
    fs::path dir;
};

// What a user should be offered first: their card, never the disk the
// system runs from, even when it comes first.
TEST(DriveList, TheDefaultIsACardAndNeverTheSystemDisk) {
    auto drive = [](TDriveKind kind, bool system) {
        TDriveEntry entry = MakeDrive("C:", "/dev/x", "x", 1, kind);
        entry.HoldsSystem = system;
        return entry;
    };
    const TDriveEntry systemDisk = drive(TDriveKind::HardDisk, true), otherDisk = drive(TDriveKind::HardDisk, false),
                      stick = drive(TDriveKind::Removable, false), card = drive(TDriveKind::FlashCard, false),
                      image = drive(TDriveKind::Image, false), systemStick = drive(TDriveKind::Removable, true);
    const struct {
        std::vector<TDriveEntry> drives;
        int expected;
    } cases[] = {
        {{systemDisk, otherDisk, stick}, 2},
        {{systemDisk, image, card}, 2},
        {{systemStick, otherDisk}, 1},  // a system started from a stick: the stick is the system's
        {{systemDisk, image, otherDisk}, 1},
        {{systemDisk}, -1},
        {{}, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(DefaultDrive(cases[i].drives), cases[i].expected) << i;
}

TEST(DriveList, AnItemShowsWhereItIsMountedAndMarksTheSystemDiskInTheUsersLanguage) {
    TDriveEntry card = MakeDrive("D:", "/dev/sdb1", "EOS_DIGITAL 31.9 GB (D:)", 1, TDriveKind::Removable);
    EXPECT_EQ(DriveItemCaption(card), "[D:] EOS_DIGITAL 31.9 GB ");
    card.MountPoint = "/media/anna/EOS_DIGITAL";
    EXPECT_EQ(DriveItemCaption(card), "[D:] EOS_DIGITAL 31.9 GB \u2013 /media/anna/EOS_DIGITAL ");
    TDriveEntry system = MakeDrive("C:", "/dev/nvme0n1", "WDC PC SN530 512.1 GB (C:)", 1, TDriveKind::HardDisk);
    system.MountPoint = "/";
    system.HoldsSystem = true;
    EXPECT_EQ(DriveItemCaption(system), "[C:] WDC PC SN530 512.1 GB \u2013 / (system disk) ");
    // Wine names its drives nothing: one blank between the letter and the mark.
    TDriveEntry unnamed = MakeDrive("C:", "\\\\.\\C:", " (C:)", 1, TDriveKind::HardDisk);
    unnamed.HoldsSystem = true;
    EXPECT_EQ(DriveItemCaption(unnamed), "[C:] (system disk) ");
    SetStringsTable(LoadLanguageTables("GERMAN").Strings);
    EXPECT_EQ(DriveItemCaption(system), "[C:] WDC PC SN530 512.1 GB \u2013 / (Systemlaufwerk) ");
    SetStringsTable({});
}

TEST_F(DriveListFixture, ImagesFollowTheDrivesAndTheLastItemPicksAFile) {
    const std::string image = MakeFile("card.img", 3000000);
    TFakeForm form((dir / "settings.ini").string(), {image, (dir / "missing.img").string()});
    form.FormCreate();
    form.RecreateDriveList(TwoDrives());

    const TFakeControl& combo = form.Fake("cbbRecoverDrive");
    EXPECT_EQ(combo.items, (std::vector<std::string>{"[C:] WDC Disk 500.1 GB ", "[D:] CARD 1.9 GB ",
                                                     "[E:] card.img " + FormatDriveSize(3000000) + " ",
                                                     TMainWindow::kImageFileItem}));
    EXPECT_EQ(combo.icons, (std::vector<std::string>{"drive-harddisk", "drive-removable-media-usb",
                                                     "application-x-raw-disk-image", "document-open"}));
    EXPECT_EQ(combo.itemIndex, 2) << "the image named on the command line is what the user came to scan";
    EXPECT_TRUE(form.Fake("btnRecover").enabled);
    EXPECT_EQ(form.SelectedDrive()->DevicePath, image);

    // The user picks the last item: a new image is added before it and selected.
    const std::string second = MakeFile("second.dd", 1000);
    form.ImageFileAnswers = {second};
    form.Fake("cbbRecoverDrive").itemIndex = 3;
    form.cbbRecoverDriveSelect();
    EXPECT_EQ(combo.items.size(), 5u);
    EXPECT_EQ(combo.itemIndex, 3);
    EXPECT_EQ(combo.items[3], "[F:] second.dd " + FormatDriveSize(1000) + " ");
    EXPECT_EQ(form.SelectedDrive()->DevicePath, second);

    // Picked again: the listed item is selected, nothing is added.
    form.ImageFileAnswers = {second};
    form.Fake("cbbRecoverDrive").itemIndex = 4;
    form.cbbRecoverDriveSelect();
    EXPECT_EQ(combo.items.size(), 5u);
    EXPECT_EQ(combo.itemIndex, 3);

    // Cancelled: the earlier selection comes back.
    form.Fake("cbbRecoverDrive").itemIndex = 1;
    form.cbbRecoverDriveSelect();
    form.Fake("cbbRecoverDrive").itemIndex = 4;
    form.cbbRecoverDriveSelect();
    EXPECT_EQ(combo.itemIndex, 1);
    EXPECT_TRUE(form.MessageBoxes.empty());
}

TEST_F(DriveListFixture, NoDriveOrOnlyTheSystemsLeavesNothingSelectedAndAClickSaysSo) {
    TFakeForm form((dir / "settings.ini").string());
    form.FormCreate();
    form.RecreateDriveList({});
    EXPECT_EQ(form.Fake("cbbRecoverDrive").items, std::vector<std::string>{TMainWindow::kImageFileItem});
    EXPECT_EQ(form.Fake("cbbRecoverDrive").itemIndex, -1);
    EXPECT_TRUE(form.Fake("btnRecover").enabled);
    // A click with nothing selected asks for no folder; it says what is missing.
    form.btnRecoverOnClick();
    EXPECT_TRUE(form.FolderPrompts.empty());
    ASSERT_EQ(form.MessageBoxes.size(), 1u);
    EXPECT_EQ(form.MessageBoxes[0].Text, "Please choose a drive first.");
    EXPECT_EQ(form.WorkersCreated, 0);
    // The system's own disk alone is listed but not chosen for the user.
    TDriveEntry system = TwoDrives()[0];
    system.HoldsSystem = true;
    form.RecreateDriveList({system});
    EXPECT_EQ(form.Fake("cbbRecoverDrive").items.size(), 2u);
    EXPECT_EQ(form.Fake("cbbRecoverDrive").itemIndex, -1);
}

TEST_F(DriveListFixture, AnImageThatCannotBeOpenedIsReportedAndNotListed) {
    TFakeForm form((dir / "settings.ini").string());
    form.FormCreate();
    form.RecreateDriveList(TwoDrives());
    form.ImageFileAnswers = {dir.string()};  // a folder, not an image
    form.Fake("cbbRecoverDrive").itemIndex = 2;
    form.cbbRecoverDriveSelect();
    ASSERT_EQ(form.MessageBoxes.size(), 1u);
    EXPECT_EQ(form.MessageBoxes[0].Caption, "Important notice.");
    EXPECT_EQ(form.MessageBoxes[0].Text.rfind("Please check the disk. The drive can't be read! (", 0), 0u);
    EXPECT_EQ(form.Fake("cbbRecoverDrive").items.size(), 3u);
    EXPECT_EQ(form.Fake("cbbRecoverDrive").itemIndex, 1) << "back to the card, as before";
}

// The start-up worker lists the table off the main thread and hands it over
// there: the list fills, the button comes on, the header band takes the focus.
TEST_F(DriveListFixture, TheStartupWorkerHandsTheTableOverOnTheMainThread) {
    TFakeForm form((dir / "settings.ini").string());
    form.RunStartupThread = true;
    form.DriveTableRoots = FakeDriveTableRoots((dir / "sys").string(), (dir / "dev").string(), (dir / "by-label").string());
    fs::create_directories(dir / "sys");
    form.FormCreate();
    ASSERT_TRUE(form.PumpUntil([&] { return form.HeaderBandFocused > 0; }));
    EXPECT_EQ(form.HeaderBandFocused, 1);
    EXPECT_TRUE(form.Fake("btnRecover").enabled);
    const size_t drives = EnumerateDrives(true, form.DriveTableRoots).size();
    EXPECT_EQ(form.Fake("cbbRecoverDrive").items.size(), drives + 1);
    EXPECT_EQ(form.Fake("cbbRecoverDrive").items.back(), TMainWindow::kImageFileItem);
}

// A name in any script and the size as the file has them, on every system.
TEST_F(DriveListFixture, AnImageKeepsItsNameInAnyScriptAndItsSize) {
    const std::string name = "Speicherkarte-\xC3\xA4\xC3\xB6-\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89.img";
    const std::string path = Utf8FromPath(PathFromUtf8(dir.string()) / PathFromUtf8(name));
    std::ofstream(PathFromUtf8(path), std::ios::binary) << std::string(5000, 'x');
    const TDriveEntry entry = ImageFileEntry(path, "E:");
    EXPECT_EQ(entry.Size, 5000u);
    EXPECT_EQ(entry.DisplayName, name + " " + FormatDriveSize(5000) + " (E:)");
    EXPECT_EQ(entry.Kind, TDriveKind::Image);
}

// An image named twice, by the same name or another one, is one item; a
// pick of it selects that item.
TEST_F(DriveListFixture, TheSameImageIsListedOnce) {
    const std::string image = MakeFile("card.img", 3000);
    const std::string otherName = (dir / "." / "card.img").string();
    TFakeForm form((dir / "settings.ini").string(), {image, otherName, image});
    form.FormCreate();
    form.RecreateDriveList(TwoDrives());
    const TFakeControl& combo = form.Fake("cbbRecoverDrive");
    ASSERT_EQ(combo.items.size(), 4u);
    EXPECT_EQ(combo.items[2], "[E:] card.img " + FormatDriveSize(3000) + " ");

    form.ImageFileAnswers = {otherName};
    form.Fake("cbbRecoverDrive").itemIndex = 0;
    form.cbbRecoverDriveSelect();
    form.Fake("cbbRecoverDrive").itemIndex = 3;
    form.cbbRecoverDriveSelect();
    EXPECT_EQ(combo.items.size(), 4u);
    EXPECT_EQ(combo.itemIndex, 2);

    // A list read again keeps the images and the user's choice.
    form.Fake("cbbRecoverDrive").itemIndex = 1;
    form.cbbRecoverDriveSelect();
    form.RecreateDriveList(TwoDrives());
    EXPECT_EQ(combo.items.size(), 4u);
    EXPECT_EQ(combo.itemIndex, 1);
    // A selected drive that is gone leaves the choice to the usual rule.
    form.RecreateDriveList({TwoDrives()[0]});
    EXPECT_EQ(combo.items.size(), 3u);
    EXPECT_EQ(combo.itemIndex, 1) << "the image named on the command line";
}

// An image file replaced under its name after it was listed is another
// image: the scan is refused rather than made of what now has the name.
TEST_F(DriveListFixture, AnImageReplacedUnderItsNameIsRefusedAtStart) {
    const std::string image = MakeFile("card.img", 3000);
    TFakeForm form((dir / "settings.ini").string(), {image});
    form.FormCreate();
    form.RecreateDriveList({});
    const std::string replacement = MakeFile("other.img", 3000, 'x');
    fs::rename(replacement, image);
    fs::create_directories(dir / "out");
    form.FolderAnswers = {(dir / "out").string()};
    form.btnRecoverOnClick();
    EXPECT_EQ(form.WorkersCreated, 0);
    ASSERT_EQ(form.MessageBoxes.size(), 1u);
    EXPECT_EQ(form.MessageBoxes[0].Text.rfind("The drive \"[C:] card.img ", 0), 0u) << form.MessageBoxes[0].Text;
}

// A drive the scan could not open is told of when it is picked, and a click
// on the start button with it asks for no folder.
TEST_F(DriveListFixture, ADriveThatCannotBeReadIsToldOfBeforeTheFolderIsAsked) {
    TFakeForm form((dir / "settings.ini").string());
    form.UnreadableDrives = {"/dev/sdb1"};
    form.FormCreate();
    form.RecreateDriveList(TwoDrives());
    form.Fake("cbbRecoverDrive").itemIndex = 1;
    form.cbbRecoverDriveSelect();
    ASSERT_EQ(form.MessageBoxes.size(), 1u);
    EXPECT_EQ(form.MessageBoxes[0].Text.rfind("Please check the disk. The drive can't be read!", 0), 0u);
    EXPECT_EQ(form.MessageBoxes[0].Caption, "Important notice.");

    form.FolderAnswers = {dir.string()};
    form.btnRecoverOnClick();
    EXPECT_EQ(form.MessageBoxes.size(), 2u);
    EXPECT_TRUE(form.FolderPrompts.empty());
    EXPECT_EQ(form.WorkersCreated, 0);

    // The really opened check: an image that went away is found out too.
    const std::string image = MakeFile("gone.img", 1000);
    form.RealOpenCheck = true;
    form.ImageFileAnswers = {image};
    form.Fake("cbbRecoverDrive").itemIndex = 2;
    form.cbbRecoverDriveSelect();
    fs::remove(image);
    form.btnRecoverOnClick();
    ASSERT_EQ(form.MessageBoxes.size(), 3u);
    EXPECT_EQ(form.MessageBoxes[2].Text.rfind("Please check the disk. The drive can't be read! (", 0), 0u);
    EXPECT_TRUE(form.FolderPrompts.empty());
}
