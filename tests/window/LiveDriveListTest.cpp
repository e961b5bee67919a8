// The drive list follows the machine's devices while the window is open, and
// an item whose device is no longer the listed one is never scanned.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FakeForm.h"
#include "support/DriveEntries.h"
#include "support/TestFolder.h"
#include "support/posix/LoopDevice.h"
#include "window/DriveList.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct LiveDriveList : ::testing::Test {
    void SetUp() override { dir = FreshTestFolder("orvella_livelist"); }
    void TearDown() override { fs::remove_all(dir); }
    std::string MakeFile(const std::string& name, size_t size, char fill = '\0') {
        std::ofstream(dir / name, std::ios::binary) << std::string(size, fill);
        return (dir / name).string();
    }
    // A loop device in a fake sysfs under dir, over backing from offset on.
    fs::path FakeLoop(const std::string& name, const std::string& backing, uint64_t sectors, uint64_t offset = 0) {
        const fs::path node = dir / "sys/devices/virtual/block" / name;
        fs::create_directories(node / "loop");
        fs::create_directories(dir / "sys/class/block");
        fs::create_directories(dir / "dev");
        std::ofstream(node / "size") << sectors << "\n";
        std::ofstream(node / "dev") << "7:" << name.substr(4) << "\n";
        std::ofstream(node / "diskseq") << "41\n";
        std::ofstream(node / "loop/backing_file") << backing << "\n";
        std::ofstream(node / "loop/offset") << offset << "\n";
        fs::create_directory_symlink(node, dir / "sys/class/block" / name);
        return node;
    }
    TDriveTableRoots FakeRoots() const {
        return FakeDriveTableRoots((dir / "sys/class/block").string(), (dir / "dev").string(), (dir / "by-label").string());
    }
    static bool Lists(TFakeForm& form, const std::string& device) {
        const auto& items = form.Fake("cbbRecoverDrive").items;
        return std::any_of(items.begin(), items.end(), [&](const std::string& caption) {
            return caption.find(fs::path(device).filename().string()) != std::string::npos;
        });
    }
    fs::path dir;
};

}  // namespace

TEST_F(LiveDriveList, ADriveAttachedWhileTheWindowIsOpenIsListedAndTheSelectionStays) {
    if (geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
    const std::string image = MakeFile("named.img", 4096);
    TFakeForm form((dir / "settings.ini").string(), {image});
    form.RunStartupThread = true;
    form.WatchDevices = true;
    form.FormCreate();
    ASSERT_TRUE(form.PumpUntil([&] { return form.HeaderBandFocused > 0; }));
    ASSERT_EQ(form.SelectedDrive()->DevicePath, image);

    // Named after its backing file, which no other test uses.
    const std::string backing = MakeFile("attached-while-open.img", 1 << 20);
    TLoopDevice loop(backing);
    ASSERT_TRUE(loop) << loop.Error();
    EXPECT_TRUE(form.PumpUntil([&] { return Lists(form, backing); }, std::chrono::seconds(2)))
        << "the new drive is listed within 2 s";
    EXPECT_EQ(form.SelectedDrive()->DevicePath, image) << "the user's choice stays";
    // The command line lists what the window lists.
    std::vector<TDriveEntry> listed;
    for (const TDriveEntry& drive : ListDrives())
        if (drive.DevicePath == loop.Device()) listed.push_back(drive);
    ASSERT_EQ(listed.size(), 1u);
    const auto& items = form.Fake("cbbRecoverDrive").items;
    EXPECT_NE(std::find(items.begin(), items.end(), DriveCaption(listed[0].DisplayName)), items.end());

    loop.Detach();
    EXPECT_TRUE(form.PumpUntil([&] { return !Lists(form, backing); }, std::chrono::seconds(2)))
        << "a drive let go leaves the list";
    EXPECT_EQ(form.SelectedDrive()->DevicePath, image);
    form.FormDestroy();
}

// A loop device let go and attached to another image keeps its name; the
// kernel's disk sequence number tells the two apart.
TEST_F(LiveDriveList, AnItemWhoseDeviceChangedUnderItsNameIsRefusedAtStart) {
    const std::string backing = MakeFile("first.img", 1 << 20);
    const fs::path node = FakeLoop("loop7", backing, 2048);

    TFakeForm form((dir / "settings.ini").string());
    form.DriveTableRoots = FakeRoots();
    form.FormCreate();
    form.RecreateDriveList(EnumerateDrives(true, form.DriveTableRoots));
    ASSERT_EQ(form.SelectedDrive()->DevicePath, (dir / "dev/loop7").string());

    std::ofstream(node / "diskseq") << "42\n";  // same name, same size, another attach
    fs::create_directories(dir / "out");
    form.FolderAnswers = {(dir / "out").string()};
    form.btnRecoverOnClick();
    EXPECT_EQ(form.WorkersCreated, 0);
    ASSERT_EQ(form.MessageBoxes.size(), 1u);
    EXPECT_EQ(form.MessageBoxes[0].Text,
              "The drive \"[C:] first.img 1.0 MB\" is no longer the one that was listed. The list has been read "
              "again; please choose the drive once more.");
    // The list read again knows the device as it is now: it can be scanned.
    ASSERT_TRUE(form.PumpUntil([&] { return form.SelectedDrive()->Identity.Sequence == 42; }));
    form.FormDestroy();
}

// An image named on the command line that a loop device already shows whole
// is one item, the device's, and it is what the list selects; a loop device
// over a part of the image shows other bytes and is an item of its own.
TEST_F(LiveDriveList, AnImageALoopDeviceShowsWholeIsListedOnceAsThatDevice) {
    const std::string image = MakeFile("card.img", 1 << 20);
    FakeLoop("loop3", image, 2048);
    FakeLoop("loop4", image, 1024, 512 * 1024);
    TFakeForm form((dir / "settings.ini").string(), {image});
    form.DriveTableRoots = FakeRoots();
    form.FormCreate();
    form.RecreateDriveList(EnumerateDrives(true, form.DriveTableRoots));
    auto& combo = form.Fake("cbbRecoverDrive");
    EXPECT_EQ(combo.items, (std::vector<std::string>{"[C:] card.img 1.0 MB ", "[D:] card.img " + FormatDriveSize(512 * 1024) + " ",
                                                     TMainWindow::kImageFileItem}));
    EXPECT_EQ(form.SelectedDrive()->DevicePath, (dir / "dev/loop3").string());

    // Picked again through the image item: the device's item is selected.
    combo.itemIndex = 1;
    form.cbbRecoverDriveSelect();
    form.ImageFileAnswers = {image};
    combo.itemIndex = 2;
    form.cbbRecoverDriveSelect();
    EXPECT_EQ(combo.items.size(), 3u);
    EXPECT_EQ(form.SelectedDrive()->DevicePath, (dir / "dev/loop3").string());

    // The device let go: the image is an item of its own again.
    fs::remove(dir / "sys/class/block/loop3");
    form.RecreateDriveList(EnumerateDrives(true, form.DriveTableRoots));
    EXPECT_EQ(combo.items, (std::vector<std::string>{"[C:] card.img " + FormatDriveSize(512 * 1024) + " ", "[D:] card.img 1.0 MB ",
                                                     TMainWindow::kImageFileItem}));
    EXPECT_EQ(form.SelectedDrive()->DevicePath, image);
    form.FormDestroy();
}
