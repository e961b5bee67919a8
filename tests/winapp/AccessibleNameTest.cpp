// What a screen reader reads out for the native form's controls, asked the
// way a reader asks: the window's accessible object, through the system.

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "WinTestForm.h"
#include "i18n/LanguagePack.h"
#include "platform/win32/WideText.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct TRelease {
    void operator()(IAccessible* object) const { object->Release(); }
};
using TAccessiblePtr = std::unique_ptr<IAccessible, TRelease>;

// As a screen reader gets it: the system asks the window for it.
TAccessiblePtr ObjectOf(HWND window) {
    void* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), &object))) return nullptr;
    return TAccessiblePtr(static_cast<IAccessible*>(object));
}

// The system's own object for the window, which ours is to agree with.
TAccessiblePtr StandardObjectOf(HWND window) {
    void* object = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible), &object))) return nullptr;
    return TAccessiblePtr(static_cast<IAccessible*>(object));
}

VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

std::string Text(HRESULT answer, BSTR text) {
    std::string result = answer == S_OK && text != nullptr ? Utf8FromWide(text, SysStringLen(text)) : "<none>";
    SysFreeString(text);
    return result;
}

std::string NameOf(IAccessible* object) {
    if (object == nullptr) return "<no object>";
    BSTR name = nullptr;
    const HRESULT answer = object->get_accName(Self(), &name);
    return Text(answer, name);
}

// A role or a state, -1 when not given.
LONG NumberOf(IAccessible* object, HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, VARIANT*)) {
    if (object == nullptr) return -1;
    VARIANT answer;
    VariantInit(&answer);
    const bool known = (object->*ask)(Self(), &answer) == S_OK && answer.vt == VT_I4;
    const LONG result = known ? answer.lVal : -1;
    VariantClear(&answer);
    return result;
}
LONG RoleOf(IAccessible* object) { return NumberOf(object, &IAccessible::get_accRole); }
LONG StateOf(IAccessible* object) { return NumberOf(object, &IAccessible::get_accState); }

// Left, top, width and height on the screen.
std::vector<LONG> LocationOf(IAccessible* object) {
    LONG left = 0, top = 0, width = 0, height = 0;
    if (object == nullptr || object->accLocation(&left, &top, &width, &height, Self()) != S_OK) return {};
    return {left, top, width, height};
}

// The window's client area on the screen, where the system puts a window's object.
std::vector<LONG> ClientAreaOf(HWND window) {
    RECT area{};
    GetClientRect(window, &area);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&area), 2);
    return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

// The children as AccessibleChildren lists them, which enumerates them where the object can.
LONG ChildCountOf(IAccessible* object) {
    LONG count = 0;
    if (object->get_accChildCount(&count) != S_OK || count <= 0) return count;
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG listed = -1;
    if (FAILED(AccessibleChildren(object, 0, count, children.data(), &listed))) return -1;
    for (VARIANT& child : children) VariantClear(&child);
    return listed;
}

// Everything but the name comes from the system's own object for the same window.
void ExpectTheSystemsAnswers(IAccessible* object, HWND window) {
    const TAccessiblePtr standard = StandardObjectOf(window);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(RoleOf(object), RoleOf(standard.get()));
    EXPECT_NE(RoleOf(object), -1);
    EXPECT_EQ(StateOf(object), StateOf(standard.get()));
    EXPECT_EQ(LocationOf(object), ClientAreaOf(window));
    // The two ways a reader walks from an object: to its window, and to its children.
    HWND found = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(object, &found), S_OK);
    EXPECT_EQ(found, window);
    EXPECT_EQ(ChildCountOf(object), ChildCountOf(standard.get()));
}

struct AccessibleNames : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_winform_names");
        form = std::make_unique<TWinTestForm>(dir);
        form->FormCreate();
        ASSERT_TRUE(PumpUntil([&] { return form->Control("btnRecover").Enabled(); }));
    }
    void TearDown() override {
        if (form) SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
        form.reset();
        fs::remove_all(dir);
    }
    HWND Thumbnails() {
        return FindWindowExW(form->ControlHandle("TabSheet1"), nullptr, WC_LISTVIEWW, nullptr);
    }
    void PickLanguage(const char* identifier) {
        const int index = form->LanguageList.IndexOf(identifier);
        ASSERT_GE(index, 0);
        form->Control("cbb1").SetItemIndex(index);
        form->Notify("cbb1", CBN_SELENDOK);
    }
    fs::path dir;
    std::unique_ptr<TWinTestForm> form;
};

enum TNameSource { nsCaption, nsHint };

}  // namespace

TEST_F(AccessibleNames, EachControlIsReadOutByItsCaptionElseItsHintAndKeepsItsRole) {
    const struct {
        const char* name;
        TNameSource source;
    } rows[] = {
        {"cbbRecoverDrive", nsHint}, {"btnRecover", nsCaption},    {"chkShutdown", nsCaption},
        {"chkCam", nsCaption},       {"chkApp", nsCaption},        {"chkDeep", nsCaption},
        {"chkOtherKinds", nsCaption}, {"Label9", nsCaption},       {"lbl3", nsCaption},
        {"GroupBox1", nsCaption},    {"grpSort", nsCaption},       {"TabSheet1", nsCaption},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HWND window = form->ControlHandle(row.name);
        const std::string expected =
            row.source == nsCaption ? form->Control(row.name).Caption() : form->Control(row.name).Hint();
        ASSERT_FALSE(expected.empty());
        const TAccessiblePtr object = ObjectOf(window);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(NameOf(object.get()), expected);
        ExpectTheSystemsAnswers(object.get(), window);
    }
    // The strip of pictures found has no caption: its hint names it.
    ASSERT_NE(Thumbnails(), nullptr);
    const TAccessiblePtr strip = ObjectOf(Thumbnails());
    EXPECT_EQ(NameOf(strip.get()), "Double-click a picture to open it.");
    ExpectTheSystemsAnswers(strip.get(), Thumbnails());
}

// What a reader reads when the user tabs to a control: the name of the
// window that has the focus, which for the drive list is the box inside it.
TEST_F(AccessibleNames, TheWindowThatTakesTheFocusCarriesTheName) {
    for (const char* name : {"cbbRecoverDrive", "btnRecover", "chkShutdown"}) {
        SCOPED_TRACE(name);
        SetFocus(form->ControlHandle(name));
        const HWND focus = GetFocus();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == form->ControlHandle(name) || IsChild(form->ControlHandle(name), focus));
        const std::string expected =
            std::string(name) == "cbbRecoverDrive" ? form->Control(name).Hint() : form->Control(name).Caption();
        EXPECT_EQ(NameOf(ObjectOf(focus).get()), expected);
    }
}

// The language list and the progress bar have no caption: their hints name
// them, whatever their kind.
TEST_F(AccessibleNames, HintsNameTheLanguageListAndTheProgressBarWithoutChangingWhatTheyAre) {
    for (const char* name : {"cbb1", "pbMainProgress"}) {
        SCOPED_TRACE(name);
        const std::string hint = form->Control(name).Hint();
        EXPECT_FALSE(hint.empty());
        const TAccessiblePtr object = ObjectOf(form->ControlHandle(name));
        EXPECT_EQ(NameOf(object.get()), hint);
        ExpectTheSystemsAnswers(object.get(), form->ControlHandle(name));
    }
}

TEST_F(AccessibleNames, TheNamesFollowALanguageChangeEvenInAnObjectTakenBefore) {
    const TAccessiblePtr startButton = ObjectOf(form->ControlHandle("btnRecover"));
    PickLanguage("GERMAN");
    const TMemIniFile pack = OpenLanguagePack("GERMAN");
    const std::string startCaption = pack.ReadString("captions", "btnRecover", "?");
    EXPECT_EQ(NameOf(startButton.get()), startCaption);
    EXPECT_EQ(NameOf(ObjectOf(form->ControlHandle("btnRecover")).get()), startCaption);
    EXPECT_EQ(NameOf(ObjectOf(form->ControlHandle("chkCam")).get()), pack.ReadString("captions", "chkCam", "?"));
    EXPECT_EQ(NameOf(ObjectOf(form->ControlHandle("cbbRecoverDrive")).get()),
              pack.ReadString("hints", "cbbRecoverDrive", "?"));
    EXPECT_EQ(NameOf(ObjectOf(form->ControlHandle("pbMainProgress")).get()), pack.ReadString("hints", "pbMainProgress", "?"));
    EXPECT_EQ(NameOf(ObjectOf(Thumbnails()).get()),
              pack.ReadString("strings", "Double-click a picture to open it.", "?"));
}

// A reader may keep an object after the window went: it still answers
// with the last name, which it holds itself.
TEST_F(AccessibleNames, AnObjectKeptLongerThanItsWindowStillAnswers) {
    const TAccessiblePtr drives = ObjectOf(form->ControlHandle("cbbRecoverDrive"));
    const std::string hint = form->Control("cbbRecoverDrive").Hint();
    SendMessageW(form->Handle(), WM_CLOSE, 0, 0);
    form.reset();
    EXPECT_EQ(NameOf(drives.get()), hint);
}
