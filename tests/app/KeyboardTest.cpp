// The window by keyboard and screen reader: Tab reaches the language list,
// Enter starts the search, every control has a name to be read out, and
// the image item of the drive list opens its dialog only when chosen.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <set>

#include "TestForm.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Counts the image dialogs asked for instead of showing them.
class TKeyboardForm : public TTestForm {
public:
    using TTestForm::TTestForm;
    // Counts calls of the overridden BrowseForImageFile.
    int ImageDialogs = 0;

protected:
    // Answers with no file, so no dialog is shown and no image is chosen.
    std::optional<std::string> BrowseForImageFile(const std::string&) override {
        ++ImageDialogs;
        return std::nullopt;
    }
};

struct Keyboard : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_form_keyboard");
        // A 4096-byte file of zeros, handed to the form in the list it is built with.
        WriteAll(dir / "card.img", std::string(4096, '\0'));
        form = std::make_unique<TKeyboardForm>(dir, std::vector<std::string>{(dir / "card.img").string()});
        form->FormCreate();
        form->show();
        // Makes the form the active window, so focus and key clicks land in it.
        QApplication::setActiveWindow(form.get());
        // At least two entries: one drive ahead of the image item that closes the list.
        ProcessUntil([this] { return Drives()->count() >= 2; });
    }
    void TearDown() override {
        form->FormDestroy();
        form.reset();
        fs::remove_all(dir);
    }
    QComboBox* Drives() { return form->findChild<QComboBox*>("cbbRecoverDrive"); }
    fs::path dir;
    std::unique_ptr<TKeyboardForm> form;
};

}  // namespace

// Twelve Tab presses starting from the drive list, recording each focused widget's object name.
// The set ignores order and repeats, so the test only asks that each listed control is reached.
TEST_F(Keyboard, TabGoesRoundTheControlsOfTheRecoverTabAndTheLanguageList) {
    Drives()->setFocus();
    std::set<std::string> reached;
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        reached.insert(focus->objectName().toStdString());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // qt_tabwidget_tabbar is the object name Qt gives the tab bar of a QTabWidget.
    for (const char* name : {"cbbRecoverDrive", "btnRecover", "chkShutdown", "qt_tabwidget_tabbar", "cbb1"})
        EXPECT_EQ(reached.count(name), 1u) << name << " is not reached by Tab";
}

// The default button is the one Enter clicks.
TEST_F(Keyboard, FindMyPicturesIsTheDefaultButtonAndEveryControlHasANameToReadOut) {
    EXPECT_TRUE(form->findChild<QPushButton*>("btnRecover")->isDefault());
    for (const char* name :
         {"btnRecover", "chkShutdown", "cbbRecoverDrive", "chkCam", "chkApp", "Label9", "lbl3", "cbb1", "pbMainProgress"}) {
        const QWidget* widget = form->findChild<QWidget*>(name);
        const std::string caption = form->Control(name).Caption(), hint = form->Control(name).Hint();
        // The accessible name is the caption, or the hint where the caption is empty:
        // cbbRecoverDrive has no caption, so its name is "Select a drive to recover".
        EXPECT_EQ(widget->accessibleName().toStdString(), caption.empty() ? hint : caption) << name;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << name;
    }
}

TEST_F(Keyboard, TheImageItemOpensItsDialogOnlyWhenChosen) {
    QComboBox* drives = Drives();
    // The image item is the last entry of the list.
    const int picker = drives->count() - 1;
    drives->setCurrentIndex(picker - 1);
    drives->setFocus();
    // On a closed QComboBox these keys move the current item; here they must leave it on the
    // drive.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown}) QTest::keyClick(drives, key);
    // An angle delta of -120 is one wheel notch down.
    QWheelEvent wheel(QPointF(5, 5), drives->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(drives, &wheel);
    EXPECT_EQ(drives->currentIndex(), picker - 1) << "the closed list stays on the drive";
    EXPECT_EQ(form->ImageDialogs, 0);

    // Chosen in the open list: the dialog is asked for.
    drives->setCurrentIndex(picker);
    // setCurrentIndex alone does not emit activated, so the signal is sent as a pick in the open
    // list sends it.
    emit drives->activated(picker);
    EXPECT_EQ(form->ImageDialogs, 1);
}

TEST_F(Keyboard, TabsAndButtonsCarryAltLetters) {
    // The ampersand marks the Alt letter on the button's text; Caption gives the text without it.
    EXPECT_EQ(form->findChild<QPushButton*>("btnRecover")->text(), "&Find my Pictures");
    EXPECT_EQ(form->Control("btnRecover").Caption(), "Find my Pictures") << "the mark is no part of the caption";
    // Alt+S shows the Settings tab.
    auto* tabs = form->findChild<QTabWidget*>("PageControl1");
    EXPECT_EQ(tabs->tabText(1), "&Settings");
    // The key goes to the form; Alt+S must bring up tab index 1.
    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
}
