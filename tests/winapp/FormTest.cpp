// The native form after a first start under the real window system: its
// controls by name, kind, place and size; option clicks stored in
// settings.ini; a language picked in the selector.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "WinTestForm.h"
#include "i18n/LanguagePack.h"
#include "platform/win32/WideText.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "winapp/Win32Control.h"
#include "window/Mnemonics.h"
#include "window/ThumbnailStrip.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct WinFormFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_winform");
        form = std::make_unique<TWinTestForm>(dir);
    }
    void TearDown() override {
        // The order matters: the window is closed while its form object still exists, the object
        // is destroyed next, and only then is the folder removed.
        SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        form.reset();
        fs::remove_all(dir);
    }
    // Reads the settings file the form writes into the test folder. The option test expects an
    // empty result after a bare start.
    std::string Settings() const { return ReadAll(dir / "settings.ini"); }
    // The drive list counts as filled once btnRecover turns enabled, and messages are pumped for
    // up to twenty seconds until then. A failed ASSERT here ends only this helper, so the calling
    // test goes on.
    void StartAndWaitForTheDriveList() {
        form->FormCreate();
        ASSERT_TRUE(PumpUntil([&] { return form->Control("btnRecover").Enabled(); }));
    }
    fs::path dir;
    std::unique_ptr<TWinTestForm> form;
};

// Widths and heights come from the edges, for example left 4 and right 716 give 712.
int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }

}  // namespace

TEST_F(WinFormFixture, ControlsStandWhereTheyWereDesigned) {
    StartAndWaitForTheDriveList();
    RECT client{};
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(WidthOf(client), 719);
    EXPECT_EQ(HeightOf(client), 458);
    // The form may be minimized but neither maximized nor resized, so it has a minimize box, no
    // maximize box and no sizing frame.
    const LONG_PTR style = GetWindowLongPtrW(form->Handle(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(form->Control("frmMain").Caption(), "Orvella");

    // In the parent window's client area; items of a group stand in the
    // group's parent, offset by the group's place.
    const struct {
        const char* name;
        TControlKind kind;
        // Left and top are compared exactly with Place, which is the window rectangle mapped into
        // the parent's client coordinates.
        LONG left, top;
        int width, height;  // 0: not fixed by the design
    } rows[] = {
        {"Panel1", TControlKind::ckPanel, 0, 0, 719, 41},
        {"imgAppIcon", TControlKind::ckImage, 8, 8, 32, 32},
        {"Label1", TControlKind::ckLabel, 46, 0, 0, 0},
        {"Label13", TControlKind::ckLabel, 47, 24, 0, 0},
        {"cbb1", TControlKind::ckComboBox, 538, 5, 177, 0},
        {"Panel7", TControlKind::ckPanel, 0, 41, 719, 1},
        {"Panel9", TControlKind::ckPanel, 0, 42, 719, 1},
        {"PageControl1", TControlKind::ckPageControl, 4, 49, 712, 384},
        {"Label9", TControlKind::ckLabel, 3, 18, 693, 49},
        {"cbbRecoverDrive", TControlKind::ckComboBox, 3, 71, 336, 0},
        {"btnRecover", TControlKind::ckButton, 345, 70, 0, 37},
        {"chkShutdown", TControlKind::ckCheckBox, 345, 111, 351, 47},
        {"pnl2", TControlKind::ckPanel, 2, 131, 591, 97},
        {"GroupBox1", TControlKind::ckGroupBox, 3, 56, 692, 112},
        {"chkCam", TControlKind::ckCheckBox, 3 + 16, 56 + 32, 660, 28},
        {"chkApp", TControlKind::ckCheckBox, 3 + 16, 56 + 68, 660, 28},
        {"grpSort", TControlKind::ckRadioGroup, 3, 173, 692, 129},
        {"Label2", TControlKind::ckLabel, 32, 23, 0, 0},
        {"lblVersion", TControlKind::ckLabel, 32, 39, 0, 0},
        {"Label8", TControlKind::ckLabel, 32, 71, 0, 0},
        {"lbl3", TControlKind::ckLabel, 32, 90, 0, 0},
        {"sbMain", TControlKind::ckStatusBar, 0, 433, 719, 25},
    };
    // SCOPED_TRACE tags every failure inside the loop with the control's name.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(form->Control(row.name).Kind(), row.kind);
        const RECT place = form->Place(row.name);
        EXPECT_EQ(place.left, row.left);
        EXPECT_EQ(place.top, row.top);
        // A zero skips only that dimension. Labels are checked by position alone, and btnRecover
        // only by its height of 37, because its width follows its text.
        if (row.width != 0) {
            EXPECT_EQ(WidthOf(place), row.width);
        }
        if (row.height != 0) {
            EXPECT_EQ(HeightOf(place), row.height);
        }
    }
    // The start button is as wide as its text plus 40 pixels, so not 152.
    EXPECT_GT(form->Control("btnRecover").Width(), 40);

    // Before the first scan: the progress panel and the dump button hidden,
    // the ticker stopped; the sort options as a first start leaves them.
    EXPECT_FALSE(form->Control("pnl2").Visible());
    EXPECT_FALSE(form->Control("btn2").Visible());
    EXPECT_FALSE(form->Control("tmrElapsedTimeTicker").Enabled());
    EXPECT_EQ(form->Control("grpSort").Items(),
              (std::vector<std::string>{"Don't sort", "Sort by Day", "Sort by Month", "Sort by Year"}));
    // Index 0 is "Don't sort", the choice a start without settings shows.
    EXPECT_EQ(form->Control("grpSort").ItemIndex(), 0);
    EXPECT_EQ(form->Control("sbMain").Caption(), "");
    // The version text comes from the build's ORVELLA_PROJECT_VERSION macro, so the label must
    // match it exactly.
    EXPECT_EQ(form->Control("lblVersion").Caption(), std::string("Version ") + ORVELLA_PROJECT_VERSION);

    // The progress bar lives in the status bar's first panel, without a sunken edge.
    HWND bar = form->ControlHandle("pbMainProgress");
    // Its window parent is the status bar, while the component tree still lists frmMain as its
    // parent.
    EXPECT_EQ(GetParent(bar), form->ControlHandle("sbMain"));
    EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_EXSTYLE) & WS_EX_STATICEDGE);
    RECT panel{};
    // With wParam 0, SB_GETRECT returns the rectangle of the status bar's first part, which holds
    // the bar.
    SendMessageW(form->ControlHandle("sbMain"), SB_GETRECT, 0, reinterpret_cast<LPARAM>(&panel));
    UpdateWindow(form->ControlHandle("sbMain"));
    EXPECT_EQ(WidthOf(panel), 100);

    // The selector is as high as its tallest item.
    EXPECT_GT(form->MaxItemHeight, 4);
    // On failure the message prints CB_GETITEMHEIGHT with -1, which is the height of the selection
    // field, to compare against the window height.
    EXPECT_EQ(HeightOf(form->Place("cbb1")), form->MaxItemHeight)
        << "face " << SendMessageW(form->ControlHandle("cbb1"), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
}

// The tree the language packs and the caption dump walk, by component name.
TEST_F(WinFormFixture, TheControlTreeHasTheDesignedNames) {
    // FormCreate is called without waiting for the drive list, because only names and parents are
    // checked.
    form->FormCreate();
    std::map<std::string, std::string> parents;
    // The walk is a std::function so the lambda can call itself. It maps each child's name to its
    // parent's name, and a repeated name would overwrite the earlier entry.
    std::function<void(IControl&)> walk = [&](IControl& control) {
        for (IControl* child : control.Children()) {
            parents[child->Name()] = control.Name();
            walk(*child);
        }
    };
    // The walk starts at frmMain, so the root gets no entry of its own.
    walk(form->Control("frmMain"));
    const std::map<std::string, std::string> expected = {
        {"Panel1", "frmMain"},        {"imgAppIcon", "Panel1"},    {"Label1", "Panel1"},
        {"Label13", "Panel1"},        {"cbb1", "Panel1"},          {"Panel7", "frmMain"},
        {"Panel9", "frmMain"},        {"PageControl1", "frmMain"}, {"TabSheet1", "PageControl1"},
        {"Label9", "TabSheet1"},      {"cbbRecoverDrive", "TabSheet1"}, {"btnRecover", "TabSheet1"},
        {"chkShutdown", "TabSheet1"}, {"pnl2", "TabSheet1"},       {"pnl4", "pnl2"},
        {"Label6", "pnl4"},           {"Label3", "pnl4"},          {"Label5", "pnl4"},
        {"pnl3", "pnl2"},             {"lblRestoredCount", "pnl3"}, {"lblElapsedTime", "pnl3"},
        {"lblStatus", "pnl3"},        {"btn2", "TabSheet1"},       {"TabSheet2", "PageControl1"},
        {"GroupBox1", "TabSheet2"},   {"chkCam", "GroupBox1"},     {"chkApp", "GroupBox1"},
        {"grpSort", "TabSheet2"},     {"chkDeep", "TabSheet2"},    {"TabSheet5", "PageControl1"},
        {"chkOtherKinds", "TabSheet2"}, {"Label2", "TabSheet5"},
        {"lblVersion", "TabSheet5"},  {"Label8", "TabSheet5"},     {"lbl3", "TabSheet5"},
        {"sbMain", "frmMain"},        {"pbMainProgress", "frmMain"},
    };
    // The progress bar moved into the status bar's window, but it stays the form's component.
    EXPECT_EQ(parents, expected);
    EXPECT_EQ(form->Control("TabSheet1").Caption(), "Recovery");
    EXPECT_EQ(form->Control("TabSheet5").Caption(), "About");
    EXPECT_EQ(form->Control("cbbRecoverDrive").Hint(), "Select a drive to recover");
}

TEST_F(WinFormFixture, OptionClicksAreStoredInTheSettingsAtOnce) {
    StartAndWaitForTheDriveList();
    EXPECT_EQ(Settings(), "") << "a start writes nothing";

    form->Click("chkCam");
    EXPECT_TRUE(form->Control("chkCam").Checked());
    // One click rewrites the whole file. The language and the sort index are stored along with
    // chkCam, with CRLF line ends and a closing blank line.
    EXPECT_EQ(Settings(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
    form->Click("chkApp");
    // chkCam is clicked a second time, so it goes back to unchecked and stays in the file as 0.
    form->Click("chkCam");
    // The cast gives access to RadioButtons. at(3) is the fourth button, "Sort by Year", which is
    // clicked through the static HWND overload.
    TWinTestForm::Click(static_cast<TWin32Control&>(form->Control("grpSort")).RadioButtons.at(3));
    EXPECT_EQ(form->Control("grpSort").ItemIndex(), 3);
    EXPECT_EQ(Settings(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=0\r\nchkApp=1\r\n\r\n");

    // The power-off box is no option of the settings.
    form->Click("chkShutdown");
    EXPECT_TRUE(form->Control("chkShutdown").Checked());
    // The power-off box may be checked, but its key must not appear anywhere in the file.
    EXPECT_EQ(Settings().find("chkShutdown"), std::string::npos);

    // A second start shows what the first one stored.
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    // make_unique builds the new form on the same folder before the assignment destroys the old
    // one. The new form then reads what the first one stored.
    form = std::make_unique<TWinTestForm>(dir);
    form->FormCreate();
    EXPECT_FALSE(form->Control("chkCam").Checked());
    EXPECT_TRUE(form->Control("chkApp").Checked());
    EXPECT_EQ(form->Control("grpSort").ItemIndex(), 3);
}

TEST_F(WinFormFixture, ALanguagePickedInTheSelectorIsAppliedAndStored) {
    StartAndWaitForTheDriveList();
    // The ASSERT stops the test when GERMAN is missing, so the index is never negative when it is
    // cast to size_t below.
    const int german = form->LanguageList.IndexOf("GERMAN");
    ASSERT_GE(german, 0);
    EXPECT_EQ(form->Control("cbb1").Items()[static_cast<size_t>(german)], "Deutsch");
    // The English width is kept so the test can show that the button is resized to fit the
    // translated text.
    const int englishWidth = form->Control("btnRecover").Width();

    // SetItemIndex alone sends no notification. Notify then posts the WM_COMMAND with CBN_SELENDOK
    // that a user's pick would send to the parent.
    form->Control("cbb1").SetItemIndex(german);
    form->Notify("cbb1", CBN_SELENDOK);
    EXPECT_EQ(TMemIniFile((dir / "settings.ini").string()).ReadString("main", "Language", ""), "GERMAN");
    // The expected captions come from the pack itself, so no German text is written into the test.
    // The "?" default makes a missing key fail.
    const TMemIniFile pack = OpenLanguagePack("GERMAN");
    EXPECT_EQ(form->Control("TabSheet2").Caption(), pack.ReadString("captions", "TabSheet2", "?"));
    EXPECT_EQ(form->Control("chkCam").Caption(), pack.ReadString("captions", "chkCam", "?"));
    // Item keys count from 1, so grpSort_items_1 is the first radio item.
    EXPECT_EQ(form->Control("grpSort").Items().front(), pack.ReadString("captions", "grpSort_items_1", "?"));
    EXPECT_EQ(form->Control("btnRecover").Caption(), pack.ReadString("captions", "btnRecover", "?"));
    EXPECT_NE(form->Control("btnRecover").Width(), englishWidth);
    EXPECT_EQ(form->Control("cbb1").ItemIndex(), german);
    // The version label is built from the macro and is not replaced by the pack.
    EXPECT_EQ(form->Control("lblVersion").Caption(), std::string("Version ") + ORVELLA_PROJECT_VERSION);
}

TEST_F(WinFormFixture, ButtonsCheckBoxesAndTabsCarryAnAltLetterOfTheirOwn) {
    StartAndWaitForTheDriveList();
    std::set<std::string> letters;
    std::string settingsLetter;
    for (const std::string& name : MnemonicControlNames()) {
        // The cast to a reference throws std::bad_cast if a listed control is not a TWin32Control.
        auto& control = dynamic_cast<TWin32Control&>(form->Control(name));
        const std::string marked = control.MarkedCaption();
        EXPECT_EQ(WithoutMnemonic(marked), control.Caption()) << name << " shows no more than its caption";
        const std::string letter = MnemonicLetter(marked);
        EXPECT_FALSE(letter.empty()) << name << ": " << marked;
        // insert returns false in second for a letter it already holds, which flags two controls
        // that share one Alt letter.
        EXPECT_TRUE(letters.insert(letter).second) << name << " shares its letter " << letter;
        if (name == "TabSheet2") settingsLetter = letter;
    }
    // A caption's own '&' is shown as one, not taken for a mark.
    form->Control("chkCam").SetCaption("Tom & Jerry");
    EXPECT_EQ(form->Control("chkCam").Caption(), "Tom & Jerry");

    ASSERT_EQ(settingsLetter.size(), 1u);
    // The letter is upper-cased the way an Alt key press is matched. The tab order is TabSheet1,
    // TabSheet2, TabSheet5, so TabSheet2 has index 1.
    EXPECT_TRUE(form->SelectTabByMnemonic(static_cast<wchar_t>(std::toupper(settingsLetter[0]))));
    EXPECT_EQ(SendMessageW(form->ControlHandle("PageControl1"), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(form->SelectTabByMnemonic(L'#')) << "no tab has it";
}

// A drive's caption can be longer than the list box is wide (a mount path,
// the system mark): the opened list is wide enough to show it whole.
TEST_F(WinFormFixture, TheOpenedDriveListShowsItsLongestItemWhole) {
    StartAndWaitForTheDriveList();
    const std::wstring longest = L"[D:] EOS_DIGITAL 31.9 GB \u2013 a rather long volume name of a card (system disk) ";
    // Only the second item is long, so the dropped width has to follow the longest item and not
    // the first one.
    form->Control("cbbRecoverDrive").SetItems({"[C:] card.img 1.0 MB ", Utf8FromWide(longest)});
    const HWND drives = form->ControlHandle("cbbRecoverDrive");
    HDC dc = GetDC(drives);
    // The text is measured in the box's own font, taken from WM_GETFONT. The old font is put back
    // before the DC is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(drives, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, longest.c_str(), static_cast<int>(longest.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(drives, dc);
    RECT box{};
    GetWindowRect(drives, &box);
    // This is a precondition: unless the item is wider than the closed box, the width check below
    // would prove nothing.
    ASSERT_GT(extent.cx, WidthOf(box)) << "the case needs an item wider than the box";
    // cbbRecoverDrive is a ComboBoxEx, and CBEM_GETCOMBOCONTROL returns its child combo box, which
    // holds the dropped width.
    const HWND list = reinterpret_cast<HWND>(SendMessageW(drives, CBEM_GETCOMBOCONTROL, 0, 0));
    // The list must be at least as wide as the text plus one small icon's width.
    EXPECT_GE(SendMessageW(list, CB_GETDROPPEDWIDTH, 0, 0), extent.cx + GetSystemMetrics(SM_CXSMICON));
}

// The strip is one row of pictures that scrolls sideways only: no room is
// kept under a picture for a label, and no vertical scroll bar shows.
TEST_F(WinFormFixture, TheThumbnailStripIsOneRowThatScrollsSideways) {
    StartAndWaitForTheDriveList();
    form->ClearThumbnails();
    TThumbnailItem item;
    item.Picture.Width = 64;
    item.Picture.Height = 48;
    // The picture is 64 by 48 pixels at three bytes each, which makes 9216 bytes, all set to the
    // same value.
    item.Picture.Rgb.assign(64 * 48 * 3, 0x80);
    for (int i = 0; i < 20; ++i) form->AddNewestThumbnail(item);
    // The strip is found as the first list-view child of TabSheet1.
    const HWND strip = FindWindowExW(form->ControlHandle("TabSheet1"), nullptr, WC_LISTVIEWW, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(SendMessageW(strip, LVM_GETITEMCOUNT, 0, 0), 20);
    std::set<LONG> rows;
    for (int i = 0; i < 20; ++i) {
        RECT place{};
        // LVM_GETITEMRECT reads which part to measure from left before it writes the rectangle.
        // LVIR_BOUNDS asks for the whole item.
        place.left = LVIR_BOUNDS;
        ASSERT_TRUE(SendMessageW(strip, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&place)));
        rows.insert(place.top);
        EXPECT_LT(place.right - place.left, 100) << "a column is about a picture wide";
    }
    // All 20 items sharing one top edge means they sit in a single row.
    EXPECT_EQ(rows.size(), 1u);
    const LONG style = GetWindowLongW(strip, GWL_STYLE);
    EXPECT_TRUE(style & WS_HSCROLL);
    EXPECT_FALSE(style & WS_VSCROLL);
}
