// The real form in other languages: captions, hints and items from the
// packs, the selector with its 25 entries, a pick that applies at once and
// is there again after a restart, and the caption dump of the form.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include "TestForm.h"
#include "i18n/LanguagePack.h"
#include "i18n/TranslateText.h"
#include "window/Mnemonics.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Start optionally writes the language into settings.ini before building the form; Restart builds
// a new form over whatever that file holds, so it tests what the form stored itself.
struct LanguageFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_form_language");
    }
    void TearDown() override {
        Close();
        SetStringsTable({});
        fs::remove_all(dir);
    }
    void Start(const std::string& language) {
        Close();  // a form writes its settings when it closes
        // With an empty language no file is written, and the form starts as on a first start, in
        // English as the selector test shows.
        if (!language.empty()) WriteAll(dir / "settings.ini", "[main]\r\nLanguage=" + language + "\r\n");
        Restart();
    }
    void Restart() {
        Close();
        form = std::make_unique<TTestForm>(dir);
        form->FormCreate();
        form->show();
    }
    void Close() {
        if (!form) return;
        form->FormDestroy();
        ProcessUntil([] { return true; });
        form.reset();
    }
    QComboBox* Selector() { return form->findChild<QComboBox*>("cbb1"); }
    // A tab's title as read, without its Alt+letter mark.
    std::string Tab(int index) {
        return WithoutMnemonic(form->findChild<QTabWidget*>("PageControl1")->tabText(index).toStdString());
    }
    // A missing key gives "<absent>", so it does not compare equal to an empty caption.
    static std::string Pack(const char* language, const char* section, const char* key) {
        return OpenLanguagePack(language).ReadString(section, key, "<absent>");
    }
    // The texts of the controls that the spot checks look at, against the pack.
    void ExpectTheFormSpeaks(const char* language) {
        EXPECT_EQ(Tab(0), Pack(language, "captions", "TabSheet1")) << language;
        EXPECT_EQ(Tab(1), Pack(language, "captions", "TabSheet2")) << language;
        EXPECT_EQ(Tab(2), Pack(language, "captions", "TabSheet5")) << language;
        for (const char* name : {"Label13", "Label9", "btnRecover", "chkShutdown", "GroupBox1", "chkCam", "grpSort", "Label5",
                                 "chkOtherKinds"})
            EXPECT_EQ(form->Control(name).Caption(), Pack(language, "captions", name)) << language << " " << name;
        for (const char* name : {"cbbRecoverDrive", "btnRecover", "chkApp", "lbl3", "chkOtherKinds"})
            EXPECT_EQ(form->Control(name).Hint(), Pack(language, "hints", name)) << language << " " << name;
        std::vector<std::string> items;
        for (const char* key : {"grpSort_items_1", "grpSort_items_2", "grpSort_items_3", "grpSort_items_4"})
            items.push_back(Pack(language, "captions", key));
        EXPECT_EQ(form->Control("grpSort").Items(), items) << language;
        // The start button fits its translated text.
        auto* button = form->findChild<QPushButton*>("btnRecover");
        // The button is as wide as its caption's advance in the form's font plus 40 pixels: a
        // caption 120 pixels wide makes a 160-pixel button.
        EXPECT_EQ(button->width(),
                  QFontMetrics(form->font()).horizontalAdvance(QString::fromStdString(form->Control("btnRecover").Caption())) + 40)
            << language;
        EXPECT_EQ(Selector()->currentText().toStdString(), Pack(language, "main", "Name"));
    }
    fs::path dir;
    std::unique_ptr<TTestForm> form;
};

}  // namespace

TEST_F(LanguageFixture, GermanAndJapaneseSpotChecks) {
    Start("GERMAN");
    ExpectTheFormSpeaks("GERMAN");
    EXPECT_EQ(form->Control("chkCam").Caption(), "einer Kamera / einem Handy");
    EXPECT_EQ(Tab(1), "Einstellungen");
    // The identifier is given in lower case here, yet the form must speak the JAPANESE pack.
    Start("japanese");
    ExpectTheFormSpeaks("JAPANESE");
    EXPECT_EQ(form->Control("btnRecover").Caption(), "写真を探す");
    // No key for these: the product name and the version stay.
    EXPECT_EQ(form->Control("Label1").Caption(), "Orvella");
    // rfind with position 0 finds the text only at the start, so this is a starts-with test.
    EXPECT_EQ(form->Control("lblVersion").Caption().rfind("Version ", 0), 0u);
}

// Korean raises the form's font to 16 points from English's 12, while the selector and the Label1
// title keep their pixel sizes.
TEST_F(LanguageFixture, KoreanScalesTheWindowsFontButNotTheSelectorsOrTheTitles) {
    Start("ENGLISH");
    const int englishPixels = QFontInfo(form->font()).pixelSize();
    const int selectorPixels = Selector()->font().pixelSize();
    Start("KOREAN");
    ExpectTheFormSpeaks("KOREAN");
    EXPECT_EQ(form->font().pointSize(), 16);
    EXPECT_GT(QFontInfo(form->font()).pixelSize(), englishPixels);
    EXPECT_EQ(Selector()->font().pixelSize(), selectorPixels);
    EXPECT_EQ(form->findChild<QWidget*>("Label1")->font().pixelSize(), 20);
}

TEST_F(LanguageFixture, TheSelectorOffersTwentyFiveLanguagesEachInItsOwnScriptAllOfOneHeight) {
    Start("");
    const char* const names[] = {"Afrikaans", "العربية", "Български", "Català", "简体中文", "Dansk", "Nederlands",
                                 "English", "Suomi", "Français", "Deutsch", "עברית", "Italiano", "日本語", "한국어",
                                 "Bahasa Melayu", "Norsk bokmål", "Norsk nynorsk", "فارسی", "Português do Brasil",
                                 "Português", "Русский", "Español", "Svenska", "Türkçe"};
    ASSERT_EQ(Selector()->count(), 25);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(Selector()->itemText(i).toStdString(), names[i]) << i;
    EXPECT_EQ(Selector()->currentText(), "English");
    // Every item as tall as "中文日本語" plus 4 pixels; the closed box as tall as the tallest.
    const int height = QFontMetrics(Selector()->font()).boundingRect(QStringLiteral("中文日本語")).height() + 4;
    EXPECT_EQ(form->MaxItemHeight, height);
    EXPECT_EQ(Selector()->height(), height);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(form->cbb1MeasureItem(i), height);
}

TEST_F(LanguageFixture, PickingJapaneseSwitchesEveryCaptionAtOnceAndSurvivesARestart) {
    Start("");
    const int japanese = form->LanguageList.IndexOf("JAPANESE");
    Selector()->setCurrentIndex(japanese);
    // Emitted as a user's pick, so the language applies at once, without a restart.
    emit Selector()->activated(japanese);
    ExpectTheFormSpeaks("JAPANESE");
    EXPECT_EQ(TranslateText("Cancel"), "キャンセル");
    // The pick is stored right away: the file is read before any restart closes the form.
    EXPECT_EQ(TMemIniFile((dir / "settings.ini").string()).ReadString("main", "Language", ""), "JAPANESE");

    // Restart writes nothing itself, so the language comes back from what the pick stored.
    Restart();
    EXPECT_EQ(form->LanguageName, "JAPANESE");
    EXPECT_EQ(Selector()->currentIndex(), japanese);
    ExpectTheFormSpeaks("JAPANESE");
}

TEST_F(LanguageFixture, QtsOwnDialogButtonsFollowTheLanguage) {
    auto cancelText = [this] {
        QMessageBox box(QMessageBox::Information, "", "", QMessageBox::Ok | QMessageBox::Cancel, form.get());
        // The Alt mark is removed from Qt's own button text before comparing.
        return box.button(QMessageBox::Cancel)->text().remove('&').toStdString();
    };
    Start("GERMAN");
    EXPECT_EQ(cancelText(), "Abbrechen");
    Selector()->setCurrentIndex(form->LanguageList.IndexOf("JAPANESE"));
    emit Selector()->activated(Selector()->currentIndex());
    EXPECT_EQ(cancelText(), "キャンセル");
    Selector()->setCurrentIndex(form->LanguageList.IndexOf("ENGLISH"));
    emit Selector()->activated(Selector()->currentIndex());
    // Back in English the Cancel button must read "Cancel" again, not keep the last language's
    // text.
    EXPECT_EQ(cancelText(), "Cancel") << "the previous language's catalogue is let go";
}

TEST_F(LanguageFixture, TheCaptionDumpOfTheEnglishFormIsTheCheckedFile) {
    Start("");
    // Clicking the hidden btn2 writes the caption dump to dump.ini in the test folder.
    form->findChild<QPushButton*>("btn2")->click();
    const std::string dump = ReadAll(dir / "dump.ini");
    std::string expected = ReadAll(std::string(ORVELLA_TEST_DATA) + "/captions/dump-english.ini");
    // The version and the maker's address come from the build.
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@VERSION@", form->VersionInfo.FileVersion},
                                      {"@MAKER@", TMainWindow::MakerAddress()}})
        expected.replace(expected.find(mark), mark.size(), value);
    EXPECT_EQ(dump, expected);
}
