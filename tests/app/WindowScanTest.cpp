// A whole scan through the window, clicked as a user clicks it, against
// orvella-cli on the same source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "TestForm.h"
#include "support/FileContents.h"
#include "support/FolderDigest.h"
#include "support/RunProgram.h"
#include "support/ScatteredCard.h"
#include "support/TestFolder.h"
#include "support/posix/LoopDevice.h"
#include "window/DriveList.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// A click where a button's text is, since a check box takes clicks there only.
void ClickOnText(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2)); }

struct WindowScan : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_windowscan");
        image = (dir / "card.img").string();
        WriteAll(image, ScatteredCard(fs::path(ORVELLA_TEST_DATA) / "card"));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Scans a drive item through the window, sorted by month; the first item
    // unless pick chooses another once the list is there.
    TFolderDigest ScanThroughTheWindow(TTestForm& form, const fs::path& out, const std::function<void()>& pick = {}) {
        form.FormCreate();
        form.show();
        EXPECT_TRUE(ProcessUntil([&] { return form.findChild<QWidget*>("btnRecover")->isEnabled(); }));
        if (pick) pick();
        ClickOnText(form.findChild<QRadioButton*>("grpSortItem2"));
        fs::create_directories(out);
        form.FolderAnswer = out.string();
        QTest::mouseClick(form.findChild<QWidget*>("btnRecover"), Qt::LeftButton);
        EXPECT_EQ(form.Control("btnRecover").Caption(), "Cancel");
        EXPECT_TRUE(form.Control("pnl2").Visible());
        EXPECT_TRUE(ProcessUntil([&] { return !form.WorkerAlive(); }));
        EXPECT_EQ(form.Control("lblStatus").Caption(), " Recovery completed ");
        EXPECT_EQ(form.Control("pbMainProgress").Position(), 100);
        EXPECT_EQ(form.Control("btnRecover").Caption(), "Find my Pictures");
        EXPECT_TRUE(form.Control("btnRecover").Enabled());
        const TFolderDigest tree = DigestFolder(out);
        EXPECT_EQ(form.Control("lblRestoredCount").Caption(), std::to_string(tree.size()) + " ");
        ExpectTheStripShowsTheScan(form, out, tree.size());
        form.FormDestroy();
        return tree;
    }

    // Every saved picture is shown or counted; each drawn item stands for
    // its picture, and activating one opens that picture.
    void ExpectTheStripShowsTheScan(TTestForm& form, const fs::path& out, size_t saved) {
        const TThumbnailStrip& strip = form.Thumbnails();
        EXPECT_TRUE(ProcessUntil([&] { return strip.Items().size() + strip.NotShown() == saved; }));
        auto* list = form.findChild<QListWidget*>("lvThumbnails");
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isVisible());
        ASSERT_EQ(list->count(), static_cast<int>(strip.Items().size()));
        ASSERT_GT(list->count(), 0);
        for (int i = 0; i < list->count(); ++i) {
            EXPECT_EQ(list->item(i)->data(Qt::UserRole).toString().toStdString(), strip.At(i)->Path);
            EXPECT_TRUE(strip.At(i)->Path.starts_with(out.string()));
            EXPECT_FALSE(list->item(i)->icon().isNull());
        }
        const std::string notShown = form.findChild<QLabel*>("lblThumbnailsNotShown")->text().toStdString();
        EXPECT_EQ(notShown.empty(), strip.NotShown() == 0) << notShown;
        QListWidgetItem* oldest = list->item(list->count() - 1);
        list->scrollToItem(oldest);
        // A double-click as the system delivers it: press, release, then the double press.
        const QPoint at = list->visualItemRect(oldest).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(form.OpenedAddresses, std::vector<std::string>{strip.Items().back().Path});
    }

    TFolderDigest ScanWithTheCli(const std::string& source, const fs::path& out) {
        const TProgramResult r = RunProgram({ORVELLA_CLI_PATH, "--quiet", "--sort=month", source, out.string()});
        EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
        return DigestFolder(out);
    }

    fs::path dir;
    std::string image;
};

}  // namespace

TEST_F(WindowScan, AnImageItemGivesWhatTheCommandLineGives) {
    TTestForm form(dir / "form", {image});
    const TFolderDigest fromWindow = ScanThroughTheWindow(form, dir / "window");
    const TFolderDigest fromCli = ScanWithTheCli(image, dir / "cli");
    EXPECT_GE(fromWindow.size(), 10u);
    EXPECT_EQ(fromWindow, fromCli);
    EXPECT_TRUE(std::any_of(fromWindow.begin(), fromWindow.end(), [](const auto& file) { return file.first.starts_with("Unknown Date/"); }));
    EXPECT_TRUE(std::any_of(fromWindow.begin(), fromWindow.end(), [](const auto& file) { return file.first.starts_with("2008-"); }));
}

// A loop device over the same image, listed by the drive table with its
// letter, scans to the same pictures. Needs root and a free loop device.
TEST_F(WindowScan, ALoopDeviceItemGivesWhatTheImageGives) {
    if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    const TLoopDevice loop(image, {"-r"});
    if (!loop) GTEST_SKIP() << "no loop device: " << loop.Error();
    const std::string device = loop.Device();

    TTestForm form(dir / "form");
    form.DriveTableRoots = {};  // the machine's own table
    // Other tests may attach loop devices meanwhile, so the item is found by
    // the device it keeps, not by its place in the list.
    const TFolderDigest fromDevice = ScanThroughTheWindow(form, dir / "device", [&] {
        IControl& combo = form.Control("cbbRecoverDrive");
        const std::vector<std::string> items = combo.Items();
        std::optional<TDriveEntry> drive;
        for (size_t i = 0; i < items.size() && !drive; ++i) {
            combo.SetItemIndex(static_cast<int>(i));
            drive = form.SelectedDrive();
            if (drive && drive->DevicePath != device) drive.reset();
        }
        if (!drive) combo.SetItemIndex(-1);  // so that the click scans no other drive
        ASSERT_TRUE(drive) << device << " is not in the drive list";
        EXPECT_EQ(drive->Kind, TDriveKind::Image);
        const std::string caption = items[static_cast<size_t>(combo.ItemIndex())];
        EXPECT_EQ(caption, DriveCaption(drive->DisplayName));
        EXPECT_EQ(caption.rfind("[" + drive->Letter + "] ", 0), 0u) << caption;
        EXPECT_NE(caption.find(fs::path(image).filename().string()), std::string::npos) << caption;
    });
    EXPECT_EQ(fromDevice, ScanWithTheCli(image, dir / "cli"));
    EXPECT_GE(fromDevice.size(), 10u);
}
