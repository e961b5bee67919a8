// Every offered language drawn offscreen in the form's real fonts: no
// caption, no label that carries a hint and no time text is cut, nothing
// reaches past or below its parent, and English keeps the designed window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <map>

#include "TestForm.h"
#include "i18n/LanguageList.h"
#include "i18n/TranslateText.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "window/FormFit.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Each Start writes settings.ini with the language and builds a new form over that folder, so the
// form starts in that language as on a real start.
struct LanguageFit : ::testing::Test {
    void SetUp() override { dir = FreshTestFolder("orvella_form_fit"); }
    void TearDown() override {
        Close();
        // Empties the strings table after the form is gone, so the next test does not start with
        // the last language's strings.
        SetStringsTable({});
        fs::remove_all(dir);
    }
    void Start(const std::string& language) {
        // The previous form goes first, so only one form exists at a time.
        Close();
        WriteAll(dir / "settings.ini", "[main]\r\nLanguage=" + language + "\r\n");
        form = std::make_unique<TTestForm>(dir);
        form->FormCreate();
        form->show();
        // One pass of events lets the shown form lay itself out before checks.
        QCoreApplication::processEvents();
    }
    void Close() {
        if (!form) return;
        form->FormDestroy();
        form.reset();
    }
    // Within its parent's face, and wide enough for what it needs.
    static void ExpectFits(const QWidget* widget, int needed, const std::string& what) {
        const QWidget* parent = widget->parentWidget();
        EXPECT_LE(needed, widget->width()) << what << " is cut";
        EXPECT_GE(widget->x(), 0) << what;
        EXPECT_LE(widget->geometry().right(), parent->width() - 1) << what << " reaches past " << parent->objectName().toStdString();
        EXPECT_LE(widget->geometry().bottom(), parent->height() - 1) << what << " reaches below " << parent->objectName().toStdString();
    }
    // The children of each tab page are checked while it is shown, with the page at its real size.
    void ExpectNothingCut(const std::string& language) {
        auto* tabs = form->findChild<QTabWidget*>("PageControl1");
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            const QRect tab = tabs->tabBar()->tabRect(page);
            EXPECT_LE(tab.right(), tabs->tabBar()->width() - 1) << language << " tab " << page;
            // The title's advance in the tab bar's font may not exceed its tab's width.
            EXPECT_LE(QFontMetrics(tabs->tabBar()->font()).horizontalAdvance(tabs->tabText(page)), tab.width())
                << language << " tab " << page;
        }
        // The title pass ends on the last page; starting the second pass from page 0 keeps it
        // independent of that.
        tabs->setCurrentIndex(0);
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            QCoreApplication::processEvents();
            ExpectChildrenFit(tabs->widget(page), language);
        }
        // The header panel is no tab page, so it is checked on its own.
        ExpectChildrenFit(form->findChild<QWidget*>("Panel1"), language);

        // The time field holds its widest texts of this language.
        auto* time = form->findChild<QLabel*>("lblElapsedTime");
        // TimeFieldSamples gives the widest texts the time field can show; each must fit the field
        // in its own font.
        for (const std::string& sample : TimeFieldSamples())
            ExpectFits(time, QFontMetrics(time->font()).horizontalAdvance(QString::fromStdString(sample)),
                       language + " time \"" + sample + "\"");
        // Side by side, never over each other.
        for (const auto& [left, right] : {std::pair{"Label13", "cbb1"}, std::pair{"pnl4", "pnl3"},
                                          std::pair{"cbbRecoverDrive", "btnRecover"}})
            EXPECT_FALSE(form->findChild<QWidget*>(left)->geometry().intersects(form->findChild<QWidget*>(right)->geometry()))
                << language << ": " << left << " and " << right;
    }
    void ExpectChildrenFit(QWidget* root, const std::string& language) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            const std::string name = language + " " + label->objectName().toStdString();
            // Labels with no name or no text are skipped, and so is lblStatus.
            if (label->objectName().isEmpty() || label->text().isEmpty() || label->objectName() == "lblStatus") continue;
            // A wrapped label must be tall enough for its text at its current width; its width is
            // only checked for placement.
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name << " is cut below";
                ExpectFits(label, 0, name);
            } else {
                ExpectFits(label, QFontMetrics(label->font()).horizontalAdvance(label->text()), name);
            }
        }
        // sizeHint width covers the indicator and the text, so it is the room a box or radio item
        // needs.
        for (QCheckBox* box : root->findChildren<QCheckBox*>())
            ExpectFits(box, box->sizeHint().width(), language + " " + box->objectName().toStdString());
        for (QRadioButton* item : root->findChildren<QRadioButton*>())
            ExpectFits(item, item->sizeHint().width(), language + " " + item->objectName().toStdString());
        for (QGroupBox* group : root->findChildren<QGroupBox*>())
            ExpectFits(group, QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16,
                       language + " " + group->objectName().toStdString());
    }
    fs::path dir;
    std::unique_ptr<TTestForm> form;
};

}  // namespace

// Every identifier in the language list is started in turn; LanguageName must match, so a language
// that did not load stops the test.
TEST_F(LanguageFit, EveryOfferedLanguageFitsTheWindow) {
    const TLanguageList offered = LoadLanguageList();
    ASSERT_FALSE(offered.Identifiers.empty());
    for (const std::string& language : offered.Identifiers) {
        Start(language);
        ASSERT_EQ(form->LanguageName, language);
        ExpectNothingCut(language);
        // Only English must keep the designed 719 by 458 window; other languages may need more.
        if (language == "ENGLISH") {
            EXPECT_EQ(form->width(), 719);
            EXPECT_EQ(form->height(), 458);
        }
    }
}

// Languages are switched at run time through the selector, as a user picks them, keeping the
// widest window seen. Switching back to English must restore the designed size and the selector's
// x of 538.
TEST_F(LanguageFit, TheWindowGrowsForALanguageAndShrinksBackForEnglish) {
    Start("ENGLISH");
    int widest = form->width();
    for (const char* language : {"KOREAN", "GERMAN", "PORTUGUESE_PORTUGAL", "NORWAY_NYNORSK"}) {
        auto* selector = form->findChild<QComboBox*>("cbb1");
        // IndexOf maps a language identifier to its place in the selector.
        selector->setCurrentIndex(form->LanguageList.IndexOf(language));
        // setCurrentIndex does not emit activated, so the test sends it as a user's pick would.
        emit selector->activated(selector->currentIndex());
        QCoreApplication::processEvents();
        ExpectNothingCut(language);
        widest = std::max(widest, form->width());
    }
    // At least one of these four languages must have widened the window beyond 719.
    EXPECT_GT(widest, 719) << "one of these needs more room than English";
    auto* selector = form->findChild<QComboBox*>("cbb1");
    selector->setCurrentIndex(form->LanguageList.IndexOf("ENGLISH"));
    emit selector->activated(selector->currentIndex());
    EXPECT_EQ(form->size(), QSize(719, 458));
    EXPECT_EQ(form->findChild<QWidget*>("cbb1")->x(), 538);
}

TEST_F(LanguageFit, ARightToLeftLanguageMirrorsTheWindowAndEnglishTurnsItBack) {
    const std::vector<const char*> names = {"cbb1", "Label13", "cbbRecoverDrive", "btnRecover", "chkShutdown", "pnl2",
                                            "pnl4", "pnl3", "Label6", "lblElapsedTime", "GroupBox1", "chkCam", "Label8"};
    auto tabs = [this] { return form->findChild<QTabWidget*>("PageControl1"); };
    // Each place as its page shows it, so that a page's children have the page's real width.
    auto places = [&] {
        std::map<std::string, std::pair<QRect, int>> found;
        for (int page = 0; page < tabs()->count(); ++page) {
            tabs()->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (const char* name : names) {
                const QWidget* widget = form->findChild<QWidget*>(name);
                if (tabs()->currentWidget()->isAncestorOf(widget) || !tabs()->isAncestorOf(widget))
                    found.try_emplace(name, widget->geometry(), widget->parentWidget()->width());
            }
        }
        tabs()->setCurrentIndex(0);
        return found;
    };
    Start("ENGLISH");
    const auto english = places();
    Start("HEBREW");
    EXPECT_EQ(form->layoutDirection(), Qt::RightToLeft);
    const auto hebrew = places();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto& [ltr, ltrParent] = english.at(name);
        const auto& [rtl, rtlParent] = hebrew.at(name);
        // A widget whose width or parent width changed was fitted to a longer text, so the mirror
        // rule does not apply to it.
        if (rtl.width() != ltr.width() || rtlParent != ltrParent) continue;  // fitted to the longer text
        // Mirrored means the same distance from the right edge: with a parent 719 wide, the
        // selector at 538 and 177 wide must stand at 719 - 538 - 177 = 4.
        EXPECT_EQ(rtl.x(), rtlParent - ltr.x() - ltr.width()) << "mirrored inside a parent " << rtlParent << " wide";
        EXPECT_EQ(rtl.y(), ltr.y());
    }
    auto* selector = form->findChild<QComboBox*>("cbb1");
    selector->setCurrentIndex(form->LanguageList.IndexOf("ENGLISH"));
    emit selector->activated(selector->currentIndex());
    EXPECT_EQ(form->layoutDirection(), Qt::LeftToRight);
    // After switching back at run time, every place must equal the English one exactly.
    EXPECT_EQ(places(), english);
}
