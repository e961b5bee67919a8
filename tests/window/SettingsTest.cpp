// Options stored by component name, and the rule that a change made by the
// program counts as a click.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeForm.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct SettingsFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_settings");
        file = (dir / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
    std::string file;
};

}  // namespace

TEST_F(SettingsFixture, AFirstStartWritesTheLanguageAndTheChangedSortOption) {
    TFakeForm form(file);
    form.FormCreate();
    EXPECT_TRUE(form.Errors.empty());
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n");
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 0);
    EXPECT_FALSE(form.Fake("chkCam").checked);
    EXPECT_FALSE(form.Fake("chkApp").checked);
    EXPECT_EQ(form.Fake("lblVersion").caption, "Version 1.5.0.16");
    EXPECT_EQ(form.Fake("sbMain").caption, "");
    EXPECT_EQ(form.Fake("btnRecover").width, 8 * 16 + 40);  // "Find my Pictures" plus 40 pixels
    EXPECT_FALSE(form.Fake("btnRecover").enabled);          // until the drive list arrives
    EXPECT_TRUE(form.StartupThreadStarted);
}

TEST_F(SettingsFixture, LoadingTable) {
    const struct {
        const char* file;
        bool cam, app;
        int sort;
        bool rewritten;  // whether loading the options wrote the file
        const char* sortStored;
    } rows[] = {
        {"[main]\r\ngrpSort=9\r\n", false, false, 3, true, "3"},
        {"[main]\r\ngrpSort=2\r\n", false, false, 2, false, "2"},
        {"[main]\r\ngrpSort=-5\r\n", false, false, -1, true, "-1"},
        {"[main]\r\nchkCam=yes\r\ngrpSort=2\r\n", false, false, 2, false, "2"},
        {"[main]\r\nchkCam=2\r\nchkApp=0x1\r\ngrpSort=2\r\n", true, true, 2, true, "2"},
        {"[MAIN]\r\nCHKCAM=1\r\nGRPSORT=1\r\n", true, false, 1, true, "1"},
        {"[main]\r\ngrpSort=two\r\n", false, false, 0, true, "0"},
    };
    for (const auto& row : rows) {
        Write(row.file);
        TFakeForm form(file);
        form.SettingsFile = std::make_unique<TMemIniFile>(file);
        fs::remove(file);
        form.LoadOption(form.Control("chkCam"));
        form.LoadOption(form.Control("chkApp"));
        form.LoadOption(form.Control("grpSort"));
        EXPECT_EQ(form.Fake("chkCam").checked, row.cam) << row.file;
        EXPECT_EQ(form.Fake("chkApp").checked, row.app) << row.file;
        EXPECT_EQ(form.Fake("grpSort").itemIndex, row.sort) << row.file;
        EXPECT_EQ(fs::exists(file), row.rewritten) << row.file;
        EXPECT_EQ(form.SettingsFile->ReadString("main", "grpSort", ""), row.sortStored) << row.file;
    }
}

TEST_F(SettingsFixture, AUserClickIsWrittenAtOnceAndOtherControlsAreNotOptions) {
    TFakeForm form(file);
    form.FormCreate();
    // The toolkit reports the user's click after the control has changed.
    form.Fake("chkCam").checked = true;
    form.OptionClick(form.Control("chkCam"));
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
    form.Fake("chkCam").checked = false;
    form.Fake("grpSort").itemIndex = 3;
    form.OptionClick(form.Control("chkCam"));
    form.OptionClick(form.Control("grpSort"));
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=0\r\n\r\n");

    fs::remove(file);
    form.SaveOption(form.Control("lblStatus"));
    form.LoadOption(form.Control("btnRecover"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFixture, AFileThatCannotBeWrittenKeepsTheValueForTheNextWrite) {
    TFakeForm form((dir / "no-such-folder" / "settings.ini").string());
    form.FormCreate();
    EXPECT_FALSE(form.Errors.empty());  // shown, start-up went on
    EXPECT_EQ(form.Fake("lblVersion").caption, "Version 1.5.0.16");
    EXPECT_EQ(form.SettingsFile->ReadInteger("main", "grpSort", -9), 0);
}

TEST_F(SettingsFixture, ASortGroupWithoutSelectionTakesByMonthWhenAScanStarts) {
    Write("[main]\r\ngrpSort=-5\r\n");
    const std::string image = (dir / "card.img").string();
    std::ofstream(image, std::ios::binary) << std::string(4096, '\0');
    TFakeForm form(file, {image});
    form.FormCreate();
    form.RecreateDriveList({});
    ASSERT_EQ(form.Fake("grpSort").itemIndex, -1);
    form.FolderAnswers = {(dir / "out").string()};
    fs::create_directories(dir / "out");
    form.btnRecoverOnClick();
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 2);
    EXPECT_EQ(TMemIniFile(file).ReadInteger("main", "grpSort", -9), 2);
    EXPECT_TRUE(form.PumpUntil([&] { return !form.WorkerAlive(); }));
}
