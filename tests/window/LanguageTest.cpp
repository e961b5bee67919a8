// Applying a language to the window: which language a start picks, the
// texts written into the controls by component name, the font size and the
// start button's width, and the selector that applies a pick at once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FakeForm.h"
#include "i18n/LanguagePack.h"
#include "i18n/TranslateText.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "window/ApplyCaptions.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder and a settings file path inside it; nothing is written to that
// path until a test does so.
struct LanguageFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_language");
        file = (dir / "settings.ini").string();
    }
    void TearDown() override {
        // Applying a language fills the global strings table that TranslateText reads (German
        // makes "cancel" come back as "Abbrechen"). Emptying it here keeps one test's language out
        // of the next.
        SetStringsTable({});
        fs::remove_all(dir);
    }
    void Write(const std::string& text) { WriteAll(file, text); }
    std::string Read() const { return ReadAll(file); }
    static std::string PackText(const std::string& identifier, const std::string& section, const std::string& key) {
        // Reads the pack directly, not through the window. The "<absent>" default means a missing
        // key shows up as that text instead of matching an empty caption.
        return OpenLanguagePack(identifier).ReadString(section, key, "<absent>");
    }
    fs::path dir;
    std::string file;
};

}  // namespace

// The order of preference, case by case: a stored name is matched regardless of case ("german"
// gives GERMAN). An unknown stored name ("GERMN") or one not offered ("URDU", "MALAYALAM") falls
// to the system's locale. A locale with no pack ("ur_PK") falls to English. "pt_BR" and plain "pt"
// reach different packs. A stored Korean beats a German system.
TEST_F(LanguageFixture, AStartPicksTheStoredLanguageElseTheSystemsElseEnglishAndStoresIt) {
    const struct {
        const char* settings;  // nullptr: no settings file
        TSystemLanguage system;
        const char* applied;
        const char* stored;
    } rows[] = {
        {nullptr, {}, "ENGLISH", "ENGLISH"},
        {"[main]\r\nLanguage=german\r\n", {}, "GERMAN", "GERMAN"},
        {"[main]\r\nLanguage=GERMN\r\n", {}, "ENGLISH", "ENGLISH"},
        {"[main]\r\nLanguage=URDU\r\n", {"de_AT", "German"}, "GERMAN", "GERMAN"},
        {"[main]\r\nLanguage=MALAYALAM\r\n", {}, "ENGLISH", "ENGLISH"},
        {"[main]\r\ngrpSort=1\r\n", {"pt_BR", "Portuguese"}, "PORTUGUESE_BRAZILIAN", "PORTUGUESE_BRAZILIAN"},
        {nullptr, {"pt", "Portuguese"}, "PORTUGUESE_PORTUGAL", "PORTUGUESE_PORTUGAL"},
        {nullptr, {"nn_NO", "Norwegian Nynorsk"}, "NORWAY_NYNORSK", "NORWAY_NYNORSK"},
        {nullptr, {"ja_JP", "Japanese"}, "JAPANESE", "JAPANESE"},
        {nullptr, {"ar_EG", "Arabic"}, "ARABIC", "ARABIC"},
        {nullptr, {"ur_PK", "Urdu"}, "ENGLISH", "ENGLISH"},
        {"[main]\r\nLanguage=korean\r\n", {"de_DE", "German"}, "KOREAN", "KOREAN"},
    };
    for (const auto& row : rows) {
        // Each row starts without the file the previous row may have left behind.
        fs::remove(file);
        if (row.settings != nullptr) Write(row.settings);
        TFakeForm form(file);
        form.System = row.system;
        form.FormCreate();
        // Rows without settings are told apart by their locale name.
        const std::string context = row.settings != nullptr ? row.settings : row.system.LocaleName;
        EXPECT_TRUE(form.Errors.empty()) << context;
        EXPECT_EQ(form.LanguageName, row.applied) << context;
        const int index = form.LanguageList.IndexOf(row.applied);
        EXPECT_EQ(form.Fake("cbb1").itemIndex, index) << context;
        // The caption must be the pack's own text for the applied language, so a wrong pick shows
        // here.
        EXPECT_EQ(form.Fake("Label9").caption, PackText(row.applied, "captions", "Label9")) << context;
        // Kept for the next write of the user's; the start and the close write nothing.
        EXPECT_EQ(form.SettingsFile->ReadString("main", "Language", ""), row.stored) << context;
        form.FormDestroy();
        // Start plus close must leave the file exactly as the row wrote it. Rows that had no file
        // expect empty text.
        EXPECT_EQ(Read(), row.settings != nullptr ? row.settings : "") << context;
    }
}

TEST_F(LanguageFixture, APackThatCannotBeHadLeavesTheStartInEnglishAndTheChoiceStored) {
    // The stored choice names a pack that MissingPacks makes unobtainable.
    Write("[main]\r\nLanguage=JAPANESE\r\n");
    TFakeForm form(file);
    form.MissingPacks = {"JAPANESE"};
    form.FormCreate();
    EXPECT_TRUE(form.Errors.empty());
    EXPECT_EQ(form.LanguageName, "ENGLISH");
    EXPECT_EQ(form.Fake("cbb1").itemIndex, form.LanguageList.IndexOf("ENGLISH"));
    EXPECT_EQ(form.Fake("btnRecover").caption, "Find my Pictures");
    // Read back from disk through a new TMemIniFile, so this checks the file itself, not the
    // window's copy.
    EXPECT_EQ(TMemIniFile(file).ReadString("main", "Language", ""), "JAPANESE");
}

TEST_F(LanguageFixture, TheSelectorListsTheOfferedLanguagesByTheirOwnNames) {
    TFakeForm form(file);
    form.FormCreate();
    const auto& items = form.Fake("cbb1").items;
    // Items show each language's own name, while LanguageList.Identifiers holds the pack
    // identifiers at the same indices.
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items.front(), "Afrikaans");
    EXPECT_EQ(items[1], "العربية");
    EXPECT_EQ(items[10], "Deutsch");
    EXPECT_EQ(items[13], "日本語");
    EXPECT_EQ(items.back(), "Türkçe");
    EXPECT_EQ(form.LanguageList.Identifiers[14], "KOREAN");
}

// Every item takes the sample's height plus 4 pixels; the closed box the tallest seen.
TEST_F(LanguageFixture, SelectorItemsAreAllAsHighAsTheSamplePlusFour) {
    TFakeForm form(file);
    form.FormCreate();
    // The fake's SelectorTextHeight gives 10, so 10 + 4 = 14 for any item, whatever its text.
    EXPECT_EQ(form.cbb1MeasureItem(0), 14);
    EXPECT_EQ(form.cbb1MeasureItem(21), 14);
    EXPECT_EQ(form.MaxItemHeight, 14);
    EXPECT_EQ(form.SelectorHeight, 14);
}

TEST_F(LanguageFixture, GermanReachesEveryKindOfControlByNameAndLeavesTheOthers) {
    // grpSort=3 is stored alongside the language, so the test can see whether the new German items
    // keep that index.
    Write("[main]\r\nLanguage=GERMAN\r\ngrpSort=3\r\n");
    TFakeForm form(file);
    form.FormCreate();
    EXPECT_EQ(form.Fake("TabSheet2").caption, PackText("GERMAN", "captions", "TabSheet2"));
    EXPECT_EQ(form.Fake("chkCam").caption, "einer Kamera / einem Handy");
    EXPECT_EQ(form.Fake("chkCam").hint, PackText("GERMAN", "hints", "chkCam"));
    EXPECT_EQ(form.Fake("cbbRecoverDrive").hint, PackText("GERMAN", "hints", "cbbRecoverDrive"));
    EXPECT_EQ(form.Fake("btnRecover").caption, "Meine Bilder finden");
    EXPECT_EQ(form.Fake("Label6").caption, PackText("GERMAN", "captions", "Label6"));
    EXPECT_EQ(form.Fake("grpSort").items,
              (std::vector<std::string>{"Nicht sortieren", "Nach Tag sortieren", "Nach Monat sortieren",
                                        "Nach Jahr sortieren"}));
    // The stored sort option survives the new items, and the start wrote nothing.
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 3);
    // Byte-for-byte the text written above: applying German during the start saved nothing.
    EXPECT_EQ(Read(), "[main]\r\nLanguage=GERMAN\r\ngrpSort=3\r\n");
    // No key: the window's own caption, the product name, the version.
    EXPECT_EQ(form.Fake("frmMain").caption, "Orvella");
    EXPECT_EQ(form.Fake("lblVersion").caption, "Version 1.5.0.16");
    EXPECT_EQ(form.Fake("lblStatus").caption, "");
    EXPECT_EQ(form.Fake("sbMain").caption, "");
    EXPECT_EQ(form.FontPoints, 12);
    // The fake's TextWidth gives 8 per character, so the 19 characters of the German caption give
    // 152, plus 40 = 192.
    EXPECT_EQ(form.Fake("btnRecover").width, 8 * static_cast<int>(std::string("Meine Bilder finden").size()) + 40);
    // Shows the start also filled the global table used outside the controls.
    EXPECT_EQ(TranslateText("cancel"), "Abbrechen");
}

TEST_F(LanguageFixture, KoreanAloneScalesTheFont) {
    // Of the three, only Korean changes the point size: 16 against 12 for the others.
    for (const auto& [language, points] : {std::pair{"KOREAN", 16}, {"JAPANESE", 12}, {"ENGLISH", 12}}) {
        Write(std::string("[main]\r\nLanguage=") + language + "\r\n");
        TFakeForm form(file);
        form.FormCreate();
        EXPECT_EQ(form.FontPoints, points) << language;
    }
}

// The rows reach each step of the order: both fonts present, only the backup present, and neither
// present.
TEST_F(LanguageFixture, TheTypefaceIsThePacksFontElseItsBackupElseTahoma) {
    const struct {
        std::vector<std::string> installed;
        const char* typeface;
    } rows[] = {
        {{"Arial Unicode MS", "Arial"}, "Arial Unicode MS"},
        {{"Arial"}, "Arial"},
        {{}, "Tahoma"},
    };
    for (const auto& row : rows) {
        TFakeForm form(file);
        form.InstalledFonts = row.installed;
        form.FormCreate();
        // FontName on the window and the family handed to ApplyTypeface must agree.
        EXPECT_EQ(form.FontName, row.typeface);
        EXPECT_EQ(form.Typeface, row.typeface);
    }
}

TEST_F(LanguageFixture, PickingALanguageAppliesAndStoresItAtOnceButNotDuringTheStart) {
    TFakeForm form(file);
    form.FormCreate();
    const int japanese = form.LanguageList.IndexOf("JAPANESE");

    // A SelectorTag of -1 makes a selection count as part of the start, so it must neither apply
    // nor store anything.
    form.SelectorTag = -1;
    form.Fake("cbb1").itemIndex = japanese;
    // With the file gone, any write by cbb1Select would recreate it.
    fs::remove(file);
    form.cbb1Select();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(form.Fake("btnRecover").caption, "Find my Pictures");

    // With the tag cleared, the same pick applies at once, replaces the radio items and writes the
    // file.
    form.SelectorTag = 0;
    form.cbb1Select();
    EXPECT_EQ(form.LanguageName, "JAPANESE");
    EXPECT_EQ(form.Fake("btnRecover").caption, "写真を探す");
    EXPECT_EQ(form.Fake("grpSort").items.front(), "分類しない");
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 0);
    EXPECT_EQ(TMemIniFile(file).ReadString("main", "Language", ""), "JAPANESE");

    // A second form over the same settings: a restart.
    TFakeForm restarted(file);
    // A second form reading the same file must come up in Japanese, selector included.
    restarted.FormCreate();
    EXPECT_EQ(restarted.LanguageName, "JAPANESE");
    EXPECT_EQ(restarted.Fake("cbb1").itemIndex, japanese);
    EXPECT_EQ(restarted.Fake("Label9").caption, "写真が失われたドライブを選択してください：");
}

// The last status of a scan is shown anew, outcome and all, in every
// language picked after the scan's end; showing it again must not disturb
// what it is shown from.
TEST_F(LanguageFixture, TheEndOfAScanIsShownAgainInALanguagePickedAfterIt) {
    // A completed outcome with three unreadable sectors, a cancelled one, and a failure with a
    // system text. Each needs a different sentence.
    TScanOutcome completed;
    completed.UnreadableSectors = 3;
    TScanOutcome cancelled;
    cancelled.End = TScanEnd::seCancelled;
    TScanOutcome failed;
    failed.End = TScanEnd::seFailed;
    failed.Failure = TScanFailure::sfSourceGone;
    failed.SystemText = "I/O";
    const struct {
        const TScanOutcome* outcome;
        const char* status;
        const char* german;
        const char* japanese;  // puts the number inside its sentence
    } cases[] = {
        {&completed, "Recovery completed",
         " Wiederherstellung abgeschlossen (3 nicht lesbare Sektoren wurden als Nullen gelesen) ",
         " 復元が完了しました (読み取れないセクター 3 個をゼロとして読み込みました) "},
        {&cancelled, "Operation aborted.", " Vorgang abgebrochen. ", " 操作は中止されました。 "},
        {&failed, "Recovery failed", " Wiederherstellung fehlgeschlagen: Die Quelle kann nicht mehr gelesen werden: I/O ",
         " 復元に失敗しました: 復元元を読み取れなくなりました: I/O "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TFakeForm form(file);
        form.FormCreate();
        // The status goes through "Recovering..." and the end before the final status is set, as
        // during a real scan.
        form.UpdateRecoveryStatus("Recovering...");
        form.ScanEnded(*c.outcome);
        form.UpdateRecoveryStatus(c.status);
        // Switching twice between German and Japanese checks that rendering the end again leaves
        // the stored outcome intact. The second pass must yield the same texts as the first.
        for (int twice = 0; twice < 2; ++twice) {
            form.Fake("cbb1").itemIndex = form.LanguageList.IndexOf("GERMAN");
            form.cbb1Select();
            // The status label's text carries a space on each side.
            EXPECT_EQ(form.Fake("lblStatus").caption, c.german);
            form.Fake("cbb1").itemIndex = form.LanguageList.IndexOf("JAPANESE");
            form.cbb1Select();
            EXPECT_EQ(form.Fake("lblStatus").caption, c.japanese);
        }
    }
}

TEST_F(LanguageFixture, AStatusDuringAScanFollowsALanguageChange) {
    TFakeForm form(file);
    form.FormCreate();
    form.UpdateRecoveryStatus("Recovering...");
    form.Fake("cbb1").itemIndex = form.LanguageList.IndexOf("GERMAN");
    form.cbb1Select();
    // During a scan the label gets the padded text while the status bar gets the same words
    // without padding.
    EXPECT_EQ(form.Fake("lblStatus").caption, " Wiederherstellung läuft... ");
    EXPECT_EQ(form.Fake("sbMain").caption, "Wiederherstellung läuft...");
}

// ApplyCaptions over a small tree of its own, with tables written here.
TEST(ApplyCaptionsTest, ByNameWithLineBreaksItemsAndKindsThatCarryNoCaption) {
    // A hand-built tree: the form holds the panel and the status bar, and the panel holds the
    // rest.
    TFakeControl root("frmMain", TControlKind::ckForm), panel("Panel1", TControlKind::ckPanel),
        label("Label9", TControlKind::ckLabel), combo("cbbRecoverDrive", TControlKind::ckComboBox),
        group("grpSort", TControlKind::ckRadioGroup), empty("grpOther", TControlKind::ckRadioGroup),
        status("lblStatus", TControlKind::ckLabel), bar("sbMain", TControlKind::ckStatusBar);
    root.children = {&panel, &bar};
    panel.children = {&label, &combo, &group, &empty, &status};
    root.caption = "Orvella";
    label.caption = "old";
    status.caption = "Recovering...";
    bar.caption = "Ready!";
    group.items = {"a", "b", "c", "d"};
    group.itemIndex = 3;
    empty.items = {"x"};
    empty.itemIndex = 0;

    // The captions show several rules. "LABEL9" still reaches Label9, so names match regardless of
    // case. "#13#" becomes a line break in captions and hints but not in item texts. Items are
    // keyed from 1, and stop at the first missing number, so "_4" is never used. "no caption"
    // entries target kinds that take none. The form's own caption is left alone.
    const TTextTable captions = {{"LABEL9", "first#13#second"}, {"cbbRecoverDrive", "no caption"},
                                 {"grpSort_items_1", "One#13#"}, {"grpSort_items_2", "Two"},
                                 {"grpSort_items_4", "Four"},    {"lblStatus", ""},
                                 {"sbMain", "no caption"},       {"frmMain", "no change"},
                                 {"Panel1", "Panel"}};
    const TTextTable hints = {{"cbbRecoverDrive", "pick#13#one"}, {"Label9", "tip"}};
    ApplyCaptions(root, captions, hints);

    EXPECT_EQ(label.caption, "first\r\nsecond");
    EXPECT_EQ(label.hint, "tip");
    EXPECT_EQ(combo.caption, "");
    EXPECT_EQ(combo.hint, "pick\r\none");
    EXPECT_EQ(group.items, (std::vector<std::string>{"One#13#", "Two"}));
    // The stored index 3 no longer fits the two items and ends as 1.
    EXPECT_EQ(group.itemIndex, 1);
    // A radio group with no item keys in the table loses its old items, and its index becomes -1.
    EXPECT_TRUE(empty.items.empty());
    EXPECT_EQ(empty.itemIndex, -1);
    // An empty table text still overwrites the label's caption.
    EXPECT_EQ(status.caption, "");
    EXPECT_EQ(bar.caption, "Ready!");
    EXPECT_EQ(panel.caption, "Panel");
    EXPECT_EQ(root.caption, "Orvella");
}
