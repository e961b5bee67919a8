// The form after a first start: names, texts, geometry, colours, default
// options, and the start button that waits for the drive list.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include "TestForm.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// A click where a button's text is, since a check box takes clicks there only.
void ClickOnText(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2)); }

// Each test gets its own fresh folder and a new TTestForm over it, so the settings.ini one test
// writes is never seen by another. Construction and FormCreate are kept apart: tests that call
// StartAndWaitForTheDriveList get a shown form with its drive list in, while the first-start test
// calls FormCreate itself so it can look at the form before the event loop has run.
struct FormFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_form");
        // Only the object is built here; FormCreate and show are left to the tests, so a test can
        // check the state between them.
        form = std::make_unique<TTestForm>(dir);
    }
    // FormDestroy runs while the form object still exists, and the form is deleted before its
    // folder is removed.
    void TearDown() override {
        form->FormDestroy();
        ProcessUntil([] { return true; });
        form.reset();
        fs::remove_all(dir);
    }
    // The whole file as bytes, so tests compare exact contents, including the CRLF line ends and
    // the empty line at the end.
    std::string Settings() const { return ReadAll(dir / "settings.ini"); }
    // Looks a child up by object name at any depth; T defaults to QWidget, and findChild gives
    // null when no child carries the name.
    template <class T = QWidget>
    T* Widget(const char* name) {
        return form->findChild<T*>(name);
    }
    // Enabling of btnRecover is the sign that the drive list has arrived. Since ASSERT_TRUE in a
    // void helper returns only from the helper, a test using it goes on after a failure, though
    // the failure is recorded.
    void StartAndWaitForTheDriveList() {
        form->FormCreate();
        form->show();
        ASSERT_TRUE(ProcessUntil([&] { return Widget("btnRecover")->isEnabled(); }));
    }
    fs::path dir;
    std::unique_ptr<TTestForm> form;
};

}  // namespace

// Each row names a control, the kind the form's Control interface must report for it and, where
// given, its exact geometry in parent coordinates. Controls whose size follows their text have an
// empty rectangle here, and some of them get only their position checked after the loop.
TEST_F(FormFixture, EveryControlCarriesItsDesignedNameKindAndPlace) {
    const struct {
        const char* name;
        TControlKind kind;
        QRect geometry;  // in the parent; an empty one is not checked
    } rows[] = {
        {"Panel1", TControlKind::ckPanel, {0, 0, 719, 41}},
        {"imgAppIcon", TControlKind::ckImage, {8, 8, 32, 32}},
        {"Label1", TControlKind::ckLabel, {}},
        {"Label13", TControlKind::ckLabel, {}},
        {"cbb1", TControlKind::ckComboBox, {}},  // its height is its items' (LanguageTest)
        {"Panel7", TControlKind::ckPanel, {0, 41, 719, 1}},
        {"Panel9", TControlKind::ckPanel, {0, 42, 719, 1}},
        {"PageControl1", TControlKind::ckPageControl, {4, 49, 712, 384}},
        {"TabSheet1", TControlKind::ckTabSheet, {}},
        {"TabSheet2", TControlKind::ckTabSheet, {}},
        {"TabSheet5", TControlKind::ckTabSheet, {}},
        {"Label9", TControlKind::ckLabel, {3, 18, 693, 49}},
        {"cbbRecoverDrive", TControlKind::ckComboBox, {}},
        {"btnRecover", TControlKind::ckButton, {}},
        {"chkShutdown", TControlKind::ckCheckBox, {345, 111, 351, 47}},
        {"pnl2", TControlKind::ckPanel, {2, 131, 591, 97}},
        {"pnl3", TControlKind::ckPanel, {}},
        {"pnl4", TControlKind::ckPanel, {}},
        {"Label6", TControlKind::ckLabel, {}},
        {"Label3", TControlKind::ckLabel, {}},
        {"Label5", TControlKind::ckLabel, {}},
        {"lblRestoredCount", TControlKind::ckLabel, {}},
        {"lblElapsedTime", TControlKind::ckLabel, {}},
        {"lblStatus", TControlKind::ckLabel, {}},
        {"btn2", TControlKind::ckButton, {}},
        {"GroupBox1", TControlKind::ckGroupBox, {3, 56, 692, 112}},
        {"chkCam", TControlKind::ckCheckBox, {}},
        {"chkApp", TControlKind::ckCheckBox, {}},
        {"grpSort", TControlKind::ckRadioGroup, {3, 173, 692, 129}},
        {"chkDeep", TControlKind::ckCheckBox, {19, 310, 660, 28}},
        {"chkOtherKinds", TControlKind::ckCheckBox, {19, 18, 660, 28}},
        {"Label2", TControlKind::ckLabel, {}},
        {"lblVersion", TControlKind::ckLabel, {}},
        {"Label8", TControlKind::ckLabel, {}},
        {"lbl3", TControlKind::ckLabel, {}},
        {"sbMain", TControlKind::ckStatusBar, {0, 433, 719, 25}},
        {"pbMainProgress", TControlKind::ckProgressBar, {}},
        {"tmrElapsedTimeTicker", TControlKind::ckTimer, {}},
    };
    // The geometry is taken from the shown form once the drive list is in.
    StartAndWaitForTheDriveList();
    for (const auto& row : rows) {
        // Streaming row.name into the expectation puts the control's name into any failure
        // message, which tells apart the rows of the loop.
        EXPECT_EQ(form->Control(row.name).Kind(), row.kind) << row.name;
        // A default QRect is null and counts as empty, so those rows check only the kind; {0, 41,
        // 719, 1} has width 719 and height 1, so it is checked.
        if (!row.geometry.isEmpty()) {
            EXPECT_EQ(Widget(row.name)->geometry(), row.geometry) << row.name;
        }
    }
    // Places of controls whose size follows their text.
    EXPECT_EQ(Widget("cbbRecoverDrive")->pos(), QPoint(3, 71));
    EXPECT_EQ(Widget("btnRecover")->pos(), QPoint(345, 70));
    // Only the height of the start button is fixed here; its width follows its caption, which
    // LanguageTest checks as text advance plus 40.
    EXPECT_EQ(Widget("btnRecover")->height(), 37);
    EXPECT_EQ(Widget("Label1")->pos(), QPoint(46, 0));
    EXPECT_EQ(Widget("Label13")->pos(), QPoint(47, 24));
    EXPECT_EQ(Widget("lblVersion")->pos(), QPoint(32, 39));
    EXPECT_EQ(Widget("lbl3")->pos(), QPoint(32, 90));

    // The window: fixed client area, minimise but no maximise.
    EXPECT_EQ(form->size(), QSize(719, 458));
    // Equal minimum and maximum sizes keep the window from being resized; 719 by 458 is the
    // English layout that LanguageFitTest also expects.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->windowTitle(), "Orvella");
    // The form's window colour is a light grey, while the Panel1 header gets its own dark colour
    // set in its palette.
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(Widget("Panel1")->palette().color(QPalette::Window), QColor(2, 56, 92));
    // Label1's size is given in pixels, not points, so it does not follow the form's font;
    // LanguageTest checks it stays at 20 in Korean as well.
    EXPECT_EQ(Widget("Label1")->font().pixelSize(), 20);
    EXPECT_TRUE(Widget("Label1")->font().bold());
    EXPECT_EQ(Widget("Label13")->font().pixelSize(), 11);
    // 12 points, the English pack's size: 16 pixels on the screens the window is laid out for.
    EXPECT_EQ(form->font().pointSize(), 12);
    // QFontInfo gives the size the font resolved to: 12 points at 96 dots per inch is 12 × 96 / 72
    // = 16 pixels. The test main turns high-DPI scaling off so that this holds.
    EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 16);
    // FontName is the family the form chose, so the check holds for whichever family that is.
    EXPECT_EQ(form->font().family().toStdString(), form->FontName);
    // The selector's pixel size depends on the family: 15 with Tahoma, 16 with any other.
    EXPECT_EQ(Widget("cbb1")->font().pixelSize(), form->FontName == "Tahoma" ? 15 : 16);
    // With x at 538 and width 177 the selector ends at pixel 714, four pixels inside the 719-wide
    // window.
    EXPECT_EQ(Widget("cbb1")->pos(), QPoint(538, 5));
    EXPECT_EQ(Widget("cbb1")->width(), 177);

    // The progress bar sits in the status bar; the ticker waits for a scan.
    EXPECT_TRUE(Widget("sbMain")->isAncestorOf(Widget("pbMainProgress")));
    EXPECT_EQ(Widget<QProgressBar>("pbMainProgress")->maximum(), 100);
    auto* ticker = form->findChild<QTimer*>("tmrElapsedTimeTicker");
    // 1000 ms, one tick a second; inactive until something starts it.
    EXPECT_EQ(ticker->interval(), 1000);
    EXPECT_FALSE(ticker->isActive());
}

// The designed texts, where the English pack gives others, as the pack says.
TEST_F(FormFixture, TextsAndHintsAsDesigned) {
    // Each row gives a control's caption and hint as read through the Control interface; an empty
    // string means none is expected.
    StartAndWaitForTheDriveList();
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
    } rows[] = {
        {"Label1", "Orvella", ""},
        {"Label13", "Get lost pictures back.", ""},
        {"TabSheet1", "Recovery", ""},
        {"TabSheet2", "Settings", ""},
        {"TabSheet5", "About", ""},
        {"Label9", "Select the Drive where your Pictures were lost:", ""},
        {"cbbRecoverDrive", "", "Select a drive to recover"},
        {"btnRecover", "Find my Pictures", "Start recovery"},
        {"chkShutdown", "Turn off computer when finished",
         "Turns off the PC when Orvella finished recovering your pictures..."},
        {"Label6", "Pictures found:", ""},
        {"Label3", "Time remaining:", ""},
        {"Label5", "Status:", ""},
        {"lblRestoredCount", "", ""},
        {"lblElapsedTime", "", ""},
        {"lblStatus", "", ""},
        {"GroupBox1", "Only recover pictures made by:", ""},
        {"chkCam", "a Cam / Phone", "Only recover pictures, created by a Digicam"},
        {"chkApp", "a Graphic Software", "Only recover pictures, created or edited by a editing software"},
        {"grpSort", "Sort pictures into folders:", ""},
        {"chkDeep", "Thorough search: put together pictures stored in pieces (slower)",
         "Checks every picture by decoding it, puts pictures stored in pieces back together and saves cut-off pictures "
         "in the Partial folder"},
        {"chkOtherKinds", "Also find camera RAW and HEIC pictures",
         "Also looks for the RAW files of cameras (CR2, CR3, NEF, ARW, DNG, ORF, RW2, PEF, RAF) and the HEIC pictures of "
         "phones"},
        {"Label2", "Orvella", ""},
        {"lbl3", "", "Click to visit our website"},
        {"sbMain", "", ""},  // "Ready!" until the language is applied
    };
    for (const auto& row : rows) {
        // lbl3's caption is the maker's address from the build, so it is skipped here and compared
        // with MakerAddress below; its hint is still checked in the loop.
        if (std::string(row.name) != "lbl3") {
            EXPECT_EQ(form->Control(row.name).Caption(), row.caption) << row.name;
        }
        EXPECT_EQ(form->Control(row.name).Hint(), row.hint) << row.name;
    }
    EXPECT_EQ(form->Control("lbl3").Caption(), TMainWindow::MakerAddress());
    // Items come in this order; index 0, "Don't sort", is the default that the first-start test
    // expects.
    EXPECT_EQ(form->Control("grpSort").Items(),
              (std::vector<std::string>{"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"}));
    EXPECT_EQ(Widget<QTabWidget>("PageControl1")->currentIndex(), 0);
    // pnl2 and btn2 start hidden; btn2 is still clicked by code in the caption dump test.
    EXPECT_FALSE(form->Control("pnl2").Visible());
    EXPECT_FALSE(form->Control("btn2").Visible());
    // No drives in the test's table: only the item that asks for an image.
    EXPECT_EQ(form->Control("cbbRecoverDrive").Items(), std::vector<std::string>{TMainWindow::kImageFileItem});
}

// ORVELLA_PROJECT_VERSION comes from the build, so the label and VersionInfo must both carry the
// build's own version string.
TEST_F(FormFixture, TheAboutTabShowsTheVersionReadFromTheWindowsOwnFile) {
    StartAndWaitForTheDriveList();
    EXPECT_EQ(form->Control("lblVersion").Caption(), std::string("Version ") + ORVELLA_PROJECT_VERSION);
    EXPECT_EQ(form->VersionInfo.ProductVersion, std::string(ORVELLA_PROJECT_VERSION));
}

// FormCreate without show and without StartAndWaitForTheDriveList: the checks below see the form
// before any event has been processed.
TEST_F(FormFixture, AFirstStartShowsTheDefaultsWritesNothingAndTheButtonWaitsForTheDriveList) {
    form->FormCreate();
    // The drive list arrives through the event loop, which has not run yet.
    EXPECT_FALSE(Widget("btnRecover")->isEnabled());
    // Defaults on a first start do not create settings.ini; only a user's click does, as the next
    // test shows.
    EXPECT_FALSE(fs::exists(dir / "settings.ini"));
    EXPECT_EQ(form->Control("grpSort").ItemIndex(), 0);
    // The radio buttons of grpSort carry the names grpSortItem0, grpSortItem1 and so on, so item 0
    // is the one checked.
    EXPECT_TRUE(Widget<QRadioButton>("grpSortItem0")->isChecked());
    EXPECT_FALSE(Widget<QCheckBox>("chkCam")->isChecked());
    EXPECT_FALSE(Widget<QCheckBox>("chkApp")->isChecked());
    // Only once shown does the drive list arrive through the event loop and enable the button.
    form->show();
    EXPECT_TRUE(ProcessUntil([&] { return Widget("btnRecover")->isEnabled(); }));
}

// Mouse clicks go through to the settings file; changes made through the Control interface do not,
// and the power-off box is never stored.
TEST_F(FormFixture, UserClicksAreStoredAndChangesByTheProgramFireNothing) {
    StartAndWaitForTheDriveList();
    // Index 1 is the Settings tab, where chkCam and the sort items are clicked by their text.
    Widget<QTabWidget>("PageControl1")->setCurrentIndex(1);
    ClickOnText(Widget("chkCam"));
    // The fourth item, "Sort by Year", is stored as grpSort=3.
    ClickOnText(Widget("grpSortItem3"));
    // Language=ENGLISH is written too, ahead of the two clicked options, though the language was
    // not touched; the keys follow in the order of the clicks.
    EXPECT_EQ(Settings(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=1\r\n\r\n");

    // Through the control interface the rules decide about clicks themselves.
    form->Control("chkApp").SetChecked(true);
    form->Control("grpSort").SetItemIndex(-1);
    EXPECT_EQ(Settings(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=1\r\n\r\n");
    // -1 is accepted and kept: no item is chosen.
    EXPECT_EQ(form->Control("grpSort").ItemIndex(), -1);
    // The power-off box is no option: it is not stored.
    Widget<QTabWidget>("PageControl1")->setCurrentIndex(0);
    ClickOnText(Widget("chkShutdown"));
    EXPECT_TRUE(form->Control("chkShutdown").Checked());
    // The box is checked, yet no key of its name is in the file.
    EXPECT_EQ(Settings().find("chkShutdown"), std::string::npos);
}
