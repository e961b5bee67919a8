// Options stored by component name, and the rule that a change made by the
// program counts as a click.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "FakeForm.h"
#include "GatedWorker.h"
#include "i18n/TranslateText.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#ifndef _WIN32
#include "support/posix/LoopDevice.h"
#endif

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
    void Write(const std::string& text) { WriteAll(file, text); }
    std::string Read() const { return ReadAll(file); }
    fs::path dir;
    std::string file;
};

// The window started from the card it is about to scan: its settings file
// lies beside the program, in dir, on the drive that the judge names.
struct ScanOfTheSettingsDrive : SettingsFixture {
    void SetUp() override {
        SettingsFixture::SetUp();
        out = dir / "out";
        userFile = (dir / "config" / "settings.ini").string();
        stored = "; mine\r\n[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n";
        Write(stored);
        image = (dir / "card.img").string();
        WriteAll(image, std::string(4096, '\0'));
        fs::create_directories(dir / "config");
        fs::create_directories(out);
        form = std::make_unique<TFakeForm>(file, std::vector<std::string>{image});
        form->UserSettingsFile = userFile;
        form->FoldersOnDrive = {dir.string()};
        form->WorkerFactory = [this](IRecoveryWindow& window, TScanRequest request) {
            return std::make_unique<TGatedWorker>(window, gate, std::move(request));
        };
        form->FormCreate();
        form->RecreateDriveList({});
    }
    void TearDown() override {
        gate = true;
        if (form) form->PumpUntil([&] { return !form->WorkerAlive(); });
        form.reset();
        SetStringsTable({});
        SettingsFixture::TearDown();
    }
    void StartScan() {
        form->FolderAnswers = {out.string()};
        form->btnRecoverOnClick();
        ASSERT_TRUE(form->PumpUntil([&] { return form->RecoveryRunning; }));
    }
    void PickLanguage(const char* identifier) {
        form->Fake("cbb1").itemIndex = form->LanguageList.IndexOf(identifier);
        form->cbb1Select();
    }
    std::string ReadUser() const { return ReadAll(userFile); }
    std::string stored, image;
    fs::path out;
    std::string userFile;
    std::atomic<bool> gate{false};
    std::unique_ptr<TFakeForm> form;
};

}  // namespace

// On a first start with no settings file, the defaults are shown and neither the start nor the
// close creates the file. The first click on a second form then writes the whole option set,
// Language and grpSort included, and not only the box that was clicked.
TEST_F(SettingsFixture, AFirstStartAndCloseWriteNothingAndTheFirstClickWritesWhatTheStartPicked) {
    TFakeForm form(file);
    form.FormCreate();
    EXPECT_TRUE(form.Errors.empty());
    EXPECT_FALSE(fs::exists(file));
    // The default language is already in the in-memory settings even though no file exists on
    // disk.
    EXPECT_EQ(form.SettingsFile->ReadString("main", "Language", ""), "ENGLISH");
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 0);
    EXPECT_FALSE(form.Fake("chkCam").checked);
    EXPECT_FALSE(form.Fake("chkApp").checked);
    EXPECT_EQ(form.Fake("lblVersion").caption, "Version 1.5.0.16");
    EXPECT_EQ(form.Fake("sbMain").caption, "");
    // 16 characters at 8 pixels each, plus 40, gives 168.
    EXPECT_EQ(form.Fake("btnRecover").width, 8 * 16 + 40);  // "Find my Pictures" plus 40 pixels
    EXPECT_FALSE(form.Fake("btnRecover").enabled);          // until the drive list arrives
    EXPECT_TRUE(form.StartupThreadStarted);
    form.FormDestroy();
    EXPECT_FALSE(fs::exists(file));

    // A second form on the same path starts from the same empty state, so the click below is the
    // first write this file ever sees.
    TFakeForm again(file);
    again.FormCreate();
    again.Fake("chkApp").checked = true;
    again.OptionClick(again.Control("chkApp"));
    // The keys follow in order: Language, grpSort, then the clicked box. A blank line closes the
    // section.
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkApp=1\r\n\r\n");
}

TEST_F(SettingsFixture, AStartAndCloseThatChangeNothingWriteNothing) {
    // A rewrite would drop the comment.
    const std::string stored = "; mine\r\n[main]\r\nLanguage=GERMAN\r\nchkCam=1\r\ngrpSort=2\r\n";
    Write(stored);
    TFakeForm form(file);
    form.FormCreate();
    EXPECT_EQ(form.LanguageName, "GERMAN");
    EXPECT_TRUE(form.Fake("chkCam").checked);
    form.FormDestroy();
    EXPECT_EQ(Read(), stored);
    // Resets the string table that the stored GERMAN language loaded at start, so later tests see
    // the default texts.
    SetStringsTable({});
}

// Each row gives the file's text, the box states and sort index after loading, whether loading
// wrote the file back, and what grpSort then reads in memory. For example, 9 comes down to 3 and
// -5 up to -1, and each is written back. 2 stays and writes nothing. "yes" leaves the box clear
// without a write, while 2 and 0x1 check it and are written. Upper-case names still match, and
// "two" becomes 0.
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
        // The settings object reads the file first, and then the file is removed, so any file
        // found afterwards was written by LoadOption itself.
        form.SettingsFile = std::make_unique<TMemIniFile>(file);
        fs::remove(file);
        form.LoadOption(form.Control("chkCam"));
        form.LoadOption(form.Control("chkApp"));
        form.LoadOption(form.Control("grpSort"));
        EXPECT_EQ(form.Fake("chkCam").checked, row.cam) << row.file;
        EXPECT_EQ(form.Fake("chkApp").checked, row.app) << row.file;
        EXPECT_EQ(form.Fake("grpSort").itemIndex, row.sort) << row.file;
        EXPECT_EQ(fs::exists(file), row.rewritten) << row.file;
        // Read back from memory, this shows the value loading settled on, even for rows where
        // nothing was written.
        EXPECT_EQ(form.SettingsFile->ReadString("main", "grpSort", ""), row.sortStored) << row.file;
    }
}

TEST_F(SettingsFixture, AUserClickIsWrittenAtOnceAndOtherControlsAreNotOptions) {
    TFakeForm form(file);
    form.FormCreate();
    // The toolkit reports the user's click after the control has changed.
    form.Fake("chkCam").checked = true;
    // The control is changed first and OptionClick follows, in the toolkit's order. The click
    // writes the file at once.
    form.OptionClick(form.Control("chkCam"));
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
    form.Fake("chkCam").checked = false;
    form.Fake("grpSort").itemIndex = 3;
    // Two clicks in a row leave both new values in the file, grpSort=3 and chkCam=0, with the keys
    // in the same order as before.
    form.OptionClick(form.Control("chkCam"));
    form.OptionClick(form.Control("grpSort"));
    EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=3\r\nchkCam=0\r\n\r\n");

    // With the file removed, saving a label and loading a button must not bring it back, because
    // neither control is an option.
    fs::remove(file);
    form.SaveOption(form.Control("lblStatus"));
    form.LoadOption(form.Control("btnRecover"));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFixture, AFileThatCannotBeWrittenKeepsTheValueForTheNextWriteAndTheClose) {
    // This folder does not exist yet, so the first write of settings.ini inside it fails.
    const fs::path folder = dir / "not-yet";
    TFakeForm form((folder / "settings.ini").string());
    form.FormCreate();
    EXPECT_TRUE(form.Errors.empty());  // a start writes nothing
    form.Fake("chkCam").checked = true;
    form.OptionClick(form.Control("chkCam"));
    // The failed write leaves the value true in memory. Once the folder exists, the close writes
    // it without adding a second error.
    EXPECT_EQ(form.Errors.size(), 1u);  // shown, the window goes on
    EXPECT_TRUE(form.SettingsFile->ReadBool("main", "chkCam", false));
    fs::create_directories(folder);
    form.FormDestroy();
    EXPECT_EQ(form.Errors.size(), 1u);
    EXPECT_TRUE(TMemIniFile((folder / "settings.ini").string()).ReadBool("main", "chkCam", false));
}

TEST_F(SettingsFixture, AFileThatCannotBeReadIsNamedOnceAndNeverOverwritten) {
    // Each leaves this run with the defaults and nothing saved.
    const fs::path big = dir / "big.ini";
    // A valid section followed by a full kMaxFileBytes of ';' makes the file larger than
    // TMemIniFile::kMaxFileBytes.
    std::ofstream(big, std::ios::binary) << "[main]\r\nchkCam=1\r\n" << std::string(TMemIniFile::kMaxFileBytes, ';');
    // A directory that carries a settings file's name.
    fs::create_directories(dir / "folder.ini");
    std::vector<std::string> names = {"big.ini", "folder.ini"};
#ifndef _WIN32
    // The link leads to /dev/zero, which yields zero bytes without end. This case runs only off
    // Windows.
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    names.push_back("zero.ini");
#endif
    for (const std::string& name : names) {
        const fs::path path = dir / name;
        // Only regular files have a size to compare. The directory and the link are checked by
        // their kind after the loop.
        const auto sizeBefore = fs::is_regular_file(path) ? fs::file_size(path) : 0;
        TFakeForm form(path.string());
        form.FormCreate();
        // Exactly one error for each bad file. The click and the close below add none, and the
        // start still finishes.
        EXPECT_EQ(form.Errors.size(), 1u) << name;
        EXPECT_FALSE(form.Fake("chkCam").checked) << name;
        EXPECT_EQ(form.Fake("grpSort").itemIndex, 0) << name;
        EXPECT_EQ(form.Fake("lblVersion").caption, "Version 1.5.0.16") << name << ": the start went on";
        form.Fake("chkApp").checked = true;
        form.OptionClick(form.Control("chkApp"));
        form.FormDestroy();
        EXPECT_EQ(form.Errors.size(), 1u) << name;
        // No temporary file is left beside the bad one, and a regular file keeps its exact size.
        EXPECT_FALSE(fs::exists(dir / (name + ".tmp"))) << name;
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(fs::file_size(path), sizeBefore) << name;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.ini"));
#ifndef _WIN32
    EXPECT_EQ(fs::read_symlink(dir / "zero.ini"), "/dev/zero");
#endif
}

TEST_F(SettingsFixture, ASortGroupWithoutSelectionTakesByMonthWhenAScanStarts) {
    // -5 loads as -1, a group with no selection, as the loading table shows.
    Write("[main]\r\ngrpSort=-5\r\n");
    const std::string image = (dir / "card.img").string();
    WriteAll(image, std::string(4096, '\0'));
    TFakeForm form(file, {image});
    form.FormCreate();
    form.RecreateDriveList({});
    ASSERT_EQ(form.Fake("grpSort").itemIndex, -1);
    form.FolderAnswers = {(dir / "out").string()};
    fs::create_directories(dir / "out");
    form.btnRecoverOnClick();
    // Starting the scan selects index 2 and writes it to the file. The -9 default makes a missing
    // key fail the check.
    EXPECT_EQ(form.Fake("grpSort").itemIndex, 2);
    EXPECT_EQ(TMemIniFile(file).ReadInteger("main", "grpSort", -9), 2);
    // Waits for the worker to end before the form goes out of scope.
    EXPECT_TRUE(form.PumpUntil([&] { return !form.WorkerAlive(); }));
}

TEST_F(ScanOfTheSettingsDrive, SettingsGoToTheUsersFileFromTheScanOnAndTheProgramsFileIsNeverWritten) {
    StartScan();
    // One message box, naming the user's file, tells of the switch. That file is not created until
    // an option actually changes.
    ASSERT_EQ(form->MessageBoxes.size(), 1u);
    EXPECT_NE(form->MessageBoxes[0].Text.find(userFile), std::string::npos) << form->MessageBoxes[0].Text;
    EXPECT_FALSE(fs::exists(userFile)) << "nothing changed yet";

    PickLanguage("GERMAN");  // during the scan
    // The first write to the user's file carries the full in-memory set, Language and grpSort, but
    // not the "; mine" comment of the program's file.
    EXPECT_EQ(ReadUser(), "[main]\r\nLanguage=GERMAN\r\ngrpSort=0\r\n\r\n");
    gate = true;
    ASSERT_TRUE(form->PumpUntil([&] { return !form->WorkerAlive(); }));

    // After the scan this run stays with the user's file, and says so only once.
    form->Fake("chkCam").checked = true;
    form->OptionClick(form->Control("chkCam"));
    EXPECT_EQ(ReadUser(), "[main]\r\nLanguage=GERMAN\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
    // A second scan of the same drive adds no message box, because this run has already switched
    // files.
    gate = false;
    StartScan();
    EXPECT_EQ(form->MessageBoxes.size(), 1u);
    gate = true;
    ASSERT_TRUE(form->PumpUntil([&] { return !form->WorkerAlive(); }));
    form->FormDestroy();
    // The program's file keeps its exact bytes, and no temporary file is left beside it.
    EXPECT_EQ(Read(), stored);
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(ScanOfTheSettingsDrive, WhenTheUsersFileIsOnTheDriveTooNothingIsWrittenForTheRestOfTheRun) {
    // With config also listed, both settings files lie on the scanned drive. The run shows its one
    // message box, then writes neither file and reports no error.
    form->FoldersOnDrive.push_back((dir / "config").string());
    StartScan();
    ASSERT_EQ(form->MessageBoxes.size(), 1u);
    PickLanguage("GERMAN");
    form->Fake("chkCam").checked = true;
    form->OptionClick(form->Control("chkCam"));
    gate = true;
    ASSERT_TRUE(form->PumpUntil([&] { return !form->WorkerAlive(); }));
    form->FormDestroy();
    EXPECT_EQ(Read(), stored);
    EXPECT_FALSE(fs::exists(userFile));
    EXPECT_TRUE(form->Errors.empty());
}

TEST_F(ScanOfTheSettingsDrive, AScanOfAnotherDriveChangesNothing) {
    // With nothing on the scanned drive, there is no message box and the language pick goes into
    // the program's own file as usual.
    form->FoldersOnDrive.clear();
    StartScan();
    EXPECT_TRUE(form->MessageBoxes.empty());
    PickLanguage("GERMAN");
    EXPECT_NE(Read().find("Language=GERMAN"), std::string::npos);
    EXPECT_FALSE(fs::exists(userFile));
}

#ifndef _WIN32
TEST_F(SettingsFixture, APortableCopyOnTheCardItScansWritesNothingOntoTheCard) {
    // The platform's own judgement of a card on a loop device, with the
    // program's folder (and its settings.ini) on the card.
    if (getuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    // Each tool the test needs must exist on this system, or the test is skipped rather than
    // failed.
    for (const char* tool : {kLosetup, kMkfsExt4, kMount, kUmount})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
    const fs::path image = dir / "card.img", card = dir / "card";
    // The image is 8 << 20 bytes, that is 8 MiB.
    ASSERT_TRUE(MakeExt4Image(image, 8 << 20));
    const TLoopDevice loop(image);
    if (!loop) GTEST_SKIP() << "no loop device to be had: " << loop.Error();
    TMount mounted(MountCommand(loop.Device()), card);
    if (!mounted) GTEST_SKIP() << "cannot mount the card image";
    const std::string stored = "[main]\r\nLanguage=ENGLISH\r\n";
    WriteAll(card / "settings.ini", stored);
    const std::string userFile = (dir / "config" / "settings.ini").string();
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "out");
    {
        TFakeForm form((card / "settings.ini").string(), {loop.Device()});
        // The platform judges whether the card holds the program's folder; FoldersOnDrive plays no
        // part here.
        form.RealDriveJudge = true;
        form.UserSettingsFile = userFile;
        form.FormCreate();
        form.RecreateDriveList({});
        form.FolderAnswers = {(dir / "out").string()};
        form.btnRecoverOnClick();
        EXPECT_EQ(form.MessageBoxes.size(), 1u);
        form.Fake("chkCam").checked = true;
        form.OptionClick(form.Control("chkCam"));
        EXPECT_TRUE(form.PumpUntil([&] { return !form.WorkerAlive(); }));
        form.FormDestroy();
        EXPECT_TRUE(TMemIniFile(userFile).ReadBool("main", "chkCam", false));
    }
    // The card's settings file keeps its exact bytes, and no temporary file is left on the card.
    EXPECT_EQ(ReadAll(card / "settings.ini"), stored);
    EXPECT_FALSE(fs::exists(card / "settings.ini.tmp"));
    EXPECT_TRUE(mounted.Unmount()) << "something still holds the card";
}
#endif

// The check boxes added to the Settings tab since are kept like the other
// options: read at start, written at the click.
TEST_F(SettingsFixture, TheNewerOptionsAreStoredLikeTheOtherOptions) {
    // Each name starts at 1 in the file and shows checked. Clearing it and clicking writes 0 in
    // its place, and the rest of the file is unchanged.
    for (const std::string name : {"chkDeep", "chkOtherKinds"}) {
        SCOPED_TRACE(name);
        Write("[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n" + name + "=1\r\n\r\n");
        TFakeForm form(file);
        form.FormCreate();
        EXPECT_TRUE(form.Fake(name).checked);
        form.Fake(name).checked = false;
        form.OptionClick(form.Control(name));
        EXPECT_EQ(Read(), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n" + name + "=0\r\n\r\n");
        form.FormDestroy();
    }
}
