// A whole scan through the window, clicked as a user clicks it, against
// orvella-cli on the same source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "TestForm.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "window/DriveList.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Relative path -> size and a digest of the bytes: equal trees print short.
using TTree = std::map<std::string, std::string>;

std::string Digest(const TBytes& bytes) {
    uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ULL;
    return std::to_string(bytes.size()) + " bytes, " + std::to_string(hash);
}

TBytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

TTree ReadTree(const fs::path& root) {
    TTree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), root).generic_string()] = Digest(ReadFile(entry.path()));
    return tree;
}

// A click where a button's text is, since a check box takes clicks there only.
void ClickOnText(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2)); }

struct WindowScan : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_windowscan");
        // Real camera pictures with runs of other data between them, as a
        // card's free space holds them after the files were deleted.
        std::mt19937_64 rng(11);
        std::vector<TBytes> parts = {QuietBytes(8192, rng)};
        for (const auto& entry : fs::directory_iterator(fs::path(ORVELLA_TEST_DATA) / "card"))
            if (entry.path().extension() == ".jpg") {
                parts.push_back(ReadFile(entry.path()));
                parts.push_back(QuietBytes(1500 + parts.size() * 37, rng));
            }
        TBytes bytes;
        for (const TBytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        bytes.resize((bytes.size() + 511) / 512 * 512, 0);
        image = (dir / "card.img").string();
        std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Scans a drive item through the window, sorted by month; the first item
    // unless pick chooses another once the list is there.
    TTree ScanThroughTheWindow(TTestForm& form, const fs::path& out, const std::function<void()>& pick = {}) {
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
        const TTree tree = ReadTree(out);
        EXPECT_EQ(form.Control("lblRestoredCount").Caption(), std::to_string(tree.size()) + " ");
        form.FormDestroy();
        return tree;
    }

    TTree ScanWithTheCli(const std::string& source, const fs::path& out) {
        const TProgramResult r = RunProgram({ORVELLA_CLI_PATH, "--quiet", "--sort=month", source, out.string()});
        EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
        return ReadTree(out);
    }

    fs::path dir;
    std::string image;
};

}  // namespace

TEST_F(WindowScan, AnImageItemGivesWhatTheCommandLineGives) {
    TTestForm form(dir / "form", {image});
    const TTree fromWindow = ScanThroughTheWindow(form, dir / "window");
    const TTree fromCli = ScanWithTheCli(image, dir / "cli");
    EXPECT_GE(fromWindow.size(), 10u);
    EXPECT_EQ(fromWindow, fromCli);
    EXPECT_TRUE(std::any_of(fromWindow.begin(), fromWindow.end(), [](const auto& file) { return file.first.starts_with("Unknown Date/"); }));
    EXPECT_TRUE(std::any_of(fromWindow.begin(), fromWindow.end(), [](const auto& file) { return file.first.starts_with("2008-"); }));
}

// A loop device over the same image, listed by the drive table with its
// letter, scans to the same pictures. Needs root and a free loop device.
TEST_F(WindowScan, ALoopDeviceItemGivesWhatTheImageGives) {
    if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    const TProgramResult attach = RunProgram({"/usr/sbin/losetup", "-f", "--show", "-r", image});
    if (attach.ExitStatus != 0) GTEST_SKIP() << "no loop device: " << attach.Stderr;
    const std::string device = attach.Stdout.substr(0, attach.Stdout.find('\n'));
    struct TDetach {
        std::string device;
        ~TDetach() { RunProgram({"/usr/sbin/losetup", "-d", device}); }
    } detach{device};

    TTestForm form(dir / "form");
    form.DriveTableRoots = {};  // the machine's own table
    // Other tests may attach loop devices meanwhile, so the item is found by
    // the device it keeps, not by its place in the list.
    const TTree fromDevice = ScanThroughTheWindow(form, dir / "device", [&] {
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
