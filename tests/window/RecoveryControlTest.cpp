// Starting, following and cancelling a scan through the window's rules.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "CardImageFixture.h"
#include "FakeForm.h"
#include "GatedWorker.h"
#include "i18n/TranslateText.h"
#include "recovery/kinds/OtherKindsProbe.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/WaitUntil.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Each test runs on a card image holding two JPEGs between noise and zero fill. A scan that reads
// the whole image therefore saves pictures[0] as 1.jpg and pictures[1] as 2.jpg.
struct RecoveryFixture : CardImageFixture {
    void SetUp() override {
        // The fixed seed makes the image the same on every run, so the expected file bytes can be
        // compared exactly.
        std::mt19937_64 rng(7);
        pictures = {MakeJpeg(TStartSegment::Exif, 5000, rng), MakeJpeg(TStartSegment::Jfif, 3000, rng)};
        StartOnCard("orvella_control",
                    Concat({QuietBytes(2048, rng), pictures[0], TBytes(1000, 0), pictures[1], QuietBytes(900, rng)}));
        // The folder must exist before any test hands it to the folder prompt as an answer.
        fs::create_directories(dir / "out");
    }
    TFakeControl& C(const std::string& name) { return form->Fake(name); }
    // A scan into out whose worker waits at the open until the test sets gate.
    bool StartGatedScan() {
        // The factory replaces the real worker with one that holds at the open until the fixture's
        // gate is set, so a test can act while the scan is known to be running.
        form->WorkerFactory = [this](IRecoveryWindow& window, TScanRequest request) {
            return std::make_unique<TGatedWorker>(window, gate, std::move(request));
        };
        // FolderAnswers are consumed in order by the window's folder prompts.
        form->FolderAnswers = {(dir / "out").string()};
        form->btnRecoverOnClick();
        // True once the window reports RecoveryRunning within the wait that PumpUntil allows.
        return form->PumpUntil([&] { return form->RecoveryRunning; });
    }
    // A scan has ended only when its worker is no longer alive. The result is whatever PumpUntil
    // reports.
    bool WaitForEnd() { return form->PumpUntil([&] { return !form->WorkerAlive(); }); }
    static TBytes FileBytes(const fs::path& path) { return ReadBytes(path); }

    std::vector<TBytes> pictures;
};

}  // namespace

TEST_F(RecoveryFixture, AFolderOnTheScannedDriveIsRefusedUntilTheUserGivesUp) {
    const std::string onDrive = (dir / "on-drive").string();
    fs::create_directories(onDrive);  // judged where it exists
    // FoldersOnDrive makes the form treat this folder as lying on the scanned drive.
    form->FoldersOnDrive = {onDrive};
    form->FolderAnswers = {onDrive, onDrive};
    // The first prompt's folder is refused and OK asks again. The second prompt gets the same
    // folder, is refused again, and Cancel gives up. That makes two prompts and two boxes.
    form->MessageBoxAnswers = {true, false};  // OK asks again, Cancel gives up
    form->btnRecoverOnClick();

    EXPECT_EQ(form->FolderPrompts, std::vector<std::string>(2, "Select a folder to save the restored images."));
    ASSERT_EQ(form->MessageBoxes.size(), 2u);
    EXPECT_EQ(form->MessageBoxes[0].Text,
              "Please select a folder on a different drive!\r\n"
              "You can't save the files to the same drive they get recovered from.\r\n"
              "(the scanned drive holds " + onDrive + ")");
    EXPECT_EQ(form->MessageBoxes[0].Caption, "Important notice.");
    EXPECT_EQ(form->MessageBoxes[0].Buttons, TMessageButtons::mbOKCancel);
    // Refused folders leave the window in its start state: no worker, hidden progress panel, start
    // caption.
    EXPECT_EQ(form->WorkersCreated, 0);
    EXPECT_FALSE(C("pnl2").visible);
    EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");

    // Asked again after OK, a folder elsewhere starts the scan.
    form->FolderAnswers = {onDrive, (dir / "out").string()};
    form->MessageBoxAnswers = {true};
    form->btnRecoverOnClick();
    EXPECT_EQ(form->WorkersCreated, 1);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(FileBytes(dir / "out" / "1.jpg"), pictures[0]);
}

TEST_F(RecoveryFixture, TheWorkerGetsTheOptionsAsTheControlsShowThem) {
    const struct {
        bool cam, app, shutdown;
        int sort;
        TSourceFilter filter;
        // Rows that stop short of these fields take the defaults: no thorough search and JPEG
        // only.
        bool deep = false;
        bool otherKinds = false;
        uint8_t kinds = pkJpeg;
    } rows[] = {
        {false, false, false, 0, TSourceFilter::sfAnyPicture},
        {true, false, false, 1, TSourceFilter::sfCamera, true},
        {false, true, false, 3, TSourceFilter::sfSoftware, false, true, pkJpeg | pkRaw | pkHeic},
        {true, true, true, 2, TSourceFilter::sfCameraOrSoftware, true, true, pkJpeg | pkRaw | pkHeic},
    };
    for (const auto& row : rows) {
        // Each row gets its own gate so that one row's opened gate cannot release the next row's
        // worker.
        std::atomic<bool> gate{false};
        TGatedWorker* started = nullptr;
        form->WorkerFactory = [&](IRecoveryWindow& window, TScanRequest request) {
            auto worker = std::make_unique<TGatedWorker>(window, gate, std::move(request));
            // The raw pointer lets the test read the request after the form has taken ownership of
            // the worker.
            started = worker.get();
            return worker;
        };
        C("chkCam").checked = row.cam;
        C("chkApp").checked = row.app;
        C("chkShutdown").checked = row.shutdown;
        C("grpSort").itemIndex = row.sort;
        C("chkDeep").checked = row.deep;
        C("chkOtherKinds").checked = row.otherKinds;
        form->FolderAnswers = {(dir / "out").string()};
        form->btnRecoverOnClick();
        // The factory runs inside the click itself, so the worker exists as soon as
        // btnRecoverOnClick returns.
        ASSERT_NE(started, nullptr);
        const TScanRequest& request = started->Request();
        EXPECT_EQ(request.SourcePath, image);
        EXPECT_EQ(request.TargetFolder.Path, (dir / "out").string());
        EXPECT_TRUE(request.TargetFolder.Folder.Valid()) << "handed over open, as it was judged";
        EXPECT_EQ(request.SourceFilter, row.filter);
        // The radio index is cast straight to TSortMode, so the group's order must match the
        // enum's order.
        EXPECT_EQ(request.SortMode, static_cast<TSortMode>(row.sort));
        // The window turns the computer off itself, after a count the user can cancel.
        EXPECT_FALSE(request.ShutdownWhenDone);
        EXPECT_FALSE(request.OpenFolderWhenDone) << "the end summary offers the folder";
        EXPECT_EQ(request.Deep, row.deep);
        EXPECT_EQ(request.Kinds, row.kinds);
        EXPECT_EQ(C("btnRecover").caption, "Cancel");
        EXPECT_TRUE(C("btnRecover").enabled);
        EXPECT_TRUE(C("pnl2").visible);
        EXPECT_EQ(C("lblElapsedTime").caption, "Estimating...");
        // The second click takes the cancel role. Opening the gate then lets the worker end, so
        // the next row finds no scan running.
        form->btnRecoverOnClick();
        gate = true;
        ASSERT_TRUE(WaitForEnd());
    }
}

// Runs the real worker through the card image without a gate, then checks everything the window
// shows once the scan has completed.
TEST_F(RecoveryFixture, ACompletedScanShowsTheFinalCountAndGivesTheButtonBack) {
    form->FolderAnswers = {(dir / "out").string()};
    form->btnRecoverOnClick();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(C("lblStatus").caption, " Recovery completed ");
    EXPECT_EQ(C("sbMain").caption, "Recovery completed");
    // Both pictures of the fixture's image were restored. The trailing space is part of the
    // label's caption.
    EXPECT_EQ(C("lblRestoredCount").caption, "2 ");
    EXPECT_EQ(C("lblElapsedTime").caption, "") << "nothing remains of an ended scan";
    EXPECT_EQ(C("pbMainProgress").position, 100);
    EXPECT_FALSE(C("tmrElapsedTimeTicker").enabled);
    EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");
    EXPECT_TRUE(C("btnRecover").enabled);
    EXPECT_FALSE(form->RecoveryRunning);
    // The ended worker is released, which leaves no thread behind for the next scan.
    EXPECT_EQ(form->RecoveryThread, nullptr);
    EXPECT_EQ(FileBytes(dir / "out" / "2.jpg"), pictures[1]);
}

TEST_F(RecoveryFixture, CancelGivesTheStartRoleAtOnceButNoSecondScanBeforeTheFirstHasEnded) {
    ASSERT_TRUE(StartGatedScan());
    // The queued answer gives a click that slips through a folder to use. The prompt count later
    // shows that the click never asked for one.
    form->FolderAnswers = {(dir / "out").string()};  // for a click that slips through
    EXPECT_TRUE(C("tmrElapsedTimeTicker").enabled);
    EXPECT_EQ(C("lblStatus").caption, " Recovering... ");

    form->btnRecoverOnClick();  // the cancel role
    EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");
    // The button shows the start caption at once but stays disabled until the worker has really
    // ended.
    EXPECT_FALSE(C("btnRecover").enabled);
    EXPECT_EQ(C("lblStatus").caption, " Aborting recovery operation... ");
    EXPECT_EQ(C("sbMain").caption, "Aborting recovery operation...");

    form->btnRecoverOnClick();  // a click that slips through starts nothing
    EXPECT_EQ(form->WorkersCreated, 1);
    EXPECT_EQ(form->FolderPrompts.size(), 1u);

    // Only when the gate opens does the held worker see the abort and finish.
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(C("lblStatus").caption, " Operation aborted. ");
    EXPECT_EQ(C("pbMainProgress").position, 0);
    EXPECT_EQ(C("lblElapsedTime").caption, "") << "a cancelled scan has no time remaining";
    ASSERT_EQ(form->MessageBoxes.size(), 1u) << "the question before the cancel, and nothing after it";
    EXPECT_EQ(form->MessageBoxes[0].Text, "Stop the search? Pictures found so far are kept.");
    EXPECT_TRUE(C("btnRecover").enabled);
    // The worker was still held at the open when it was cancelled, so it never wrote a picture.
    EXPECT_FALSE(fs::exists(dir / "out" / "1.jpg"));
}

TEST_F(RecoveryFixture, AnUnreadableDriveIsReportedInABoxOnTheWindowsThread) {
    form->WorkerFactory = [&](IRecoveryWindow& window, TScanRequest request) {
        // The real recovery thread opens the image without a gate, so removing the image just
        // after the click makes the open fail.
        return std::make_unique<TRecoveryThread>(true, window, std::move(request));
    };
    form->FolderAnswers = {(dir / "out").string()};
    form->btnRecoverOnClick();
    fs::remove(image);  // the image vanishes before the worker opens it
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(form->MessageBoxes.size(), 1u);
    EXPECT_EQ(form->MessageBoxes[0].Caption, "Important notice.");
    EXPECT_EQ(form->MessageBoxes[0].Text.rfind("Please check the disk. The drive can't be read! (", 0), 0u);
    EXPECT_EQ(form->MessageBoxes[0].Buttons, TMessageButtons::mbOK);
    // The box is shown on the test's own thread, the window's thread, and not on the worker's.
    EXPECT_EQ(form->MessageBoxes[0].Thread, std::this_thread::get_id());
    // The status names the failure: nobody aborted anything.
    EXPECT_EQ(C("lblStatus").caption.rfind(" Recovery failed: Please check the disk. The drive can't be read! (", 0),
              0u)
        << C("lblStatus").caption;
}

// Cancel and the close ask first: a click on the wrong button must not cost
// the rest of a long scan. A close the program starts itself asks nothing.
TEST_F(RecoveryFixture, StoppingAScanByHandAsksFirst) {
    EXPECT_TRUE(form->FormCloseQuery()) << "nothing to lose before a scan";
    ASSERT_TRUE(StartGatedScan());

    // The first Cancel answers the cancel button's question and the second answers the close's
    // question. Both keep the scan going.
    form->MessageBoxAnswers = {false, false};
    form->btnRecoverOnClick();
    EXPECT_FALSE(form->FormCloseQuery());
    // Boxes[0] is the cancel question and boxes[1] is the close question. Only the second is
    // checked here.
    ASSERT_EQ(form->MessageBoxes.size(), 2u);
    EXPECT_EQ(form->MessageBoxes[1].Text, "Stop the search? Pictures found so far are kept.");
    EXPECT_EQ(form->MessageBoxes[1].Buttons, TMessageButtons::mbOKCancel);
    EXPECT_EQ(C("btnRecover").caption, "Cancel") << "the scan goes on";
    // Declining the question must not leave an abort pending on the worker.
    EXPECT_FALSE(form->RecoveryThread->AbortRequested.load());

    // After TerminateApp the close goes through without a box, as the unchanged box count shows.
    form->TerminateApp();  // an update's restart
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(form->MessageBoxes.size(), 2u);

    // This time OK confirms the cancel, so the button returns to its start role before the worker
    // has ended.
    form->MessageBoxAnswers = {true};
    form->btnRecoverOnClick();
    EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(C("lblStatus").caption, " Operation aborted. ");
}

// A failure during the scan is told in full in the end summary, and shortly
// in the status line; a scan that did not finish shows no time remaining.
TEST_F(RecoveryFixture, AFailureDuringTheScanIsToldInTheSummaryAndLeavesNoTimeRemaining) {
    ASSERT_TRUE(StartGatedScan());
    // The folder is removed while the worker is held at the gate. The error_code overload keeps a
    // failed removal from throwing, and the test skips in that case.
    std::error_code error;  // taken away under the open scan: no picture can be made in it
    const bool removed = fs::remove(dir / "out", error);
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    // The skip comes after WaitForEnd, so the worker has ended even on systems that keep the
    // folder.
    if (!removed) GTEST_SKIP() << "this system keeps a folder that a program holds open from being removed";

    // The first picture's path lies directly in out, so the reason names out/1.jpg.
    const std::string reason = "The picture \"" + (dir / "out").string() + "/1.jpg\" cannot be saved: ";
    // A failure during the scan goes to the summary, not to a message box.
    EXPECT_TRUE(form->MessageBoxes.empty());
    ASSERT_EQ(form->Summaries.size(), 1u);
    EXPECT_EQ(form->Summaries[0].Text.rfind("Recovery failed: " + reason, 0), 0u) << form->Summaries[0].Text;
    EXPECT_EQ(form->Summaries[0].Caption, "Recovery failed");
    EXPECT_EQ(C("lblStatus").caption.rfind(" Recovery failed: " + reason, 0), 0u) << C("lblStatus").caption;
    EXPECT_EQ(C("lblElapsedTime").caption, "");
    EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");
    EXPECT_TRUE(C("btnRecover").enabled);
}

// Checks that closing the window during a held scan stops the worker, reports an abort, and leaves
// no settings file and no picture behind.
TEST_F(RecoveryFixture, ClosingDuringAScanStopsItAndWaitsForItsEnd) {
    ASSERT_TRUE(StartGatedScan());
    ASSERT_NE(form->RecoveryThread, nullptr);
    CloseDuringTheGatedScan();
    EXPECT_FALSE(form->WorkerAlive());
    EXPECT_EQ(C("lblStatus").caption, " Operation aborted. ");
    // The close changed no setting, so no settings file was written.
    EXPECT_FALSE(fs::exists(dir / "settings.ini")) << "nothing changed, nothing written";
    EXPECT_FALSE(fs::exists(dir / "out" / "1.jpg"));
}

TEST_F(RecoveryFixture, ALanguagePickedDuringAScanKeepsTheCancelRoleAndTheStatusInTheNewLanguage) {
    // The index is kept to check that rebuilding the drive list in the new language keeps the
    // selected drive.
    const int drive = C("cbbRecoverDrive").itemIndex;
    ASSERT_TRUE(StartGatedScan());

    C("cbb1").itemIndex = form->LanguageList.IndexOf("GERMAN");
    form->cbb1Select();
    EXPECT_EQ(C("btnRecover").caption, "Abbrechen");
    EXPECT_EQ(C("lblStatus").caption, " Wiederherstellung läuft... ");
    EXPECT_EQ(C("sbMain").caption, "Wiederherstellung läuft...");
    // The last item of the drive list is the image-file entry, which is translated along with
    // everything else.
    EXPECT_EQ(C("cbbRecoverDrive").items.back(), "Abbilddatei…");
    EXPECT_EQ(C("cbbRecoverDrive").itemIndex, drive);

    form->btnRecoverOnClick();  // still the cancel role
    EXPECT_EQ(C("btnRecover").caption, "Meine Bilder finden");
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(C("lblStatus").caption, " Vorgang abgebrochen. ");
    // The strings table is global, so it is reset to English to keep later tests unaffected.
    SetStringsTable({});
}

TEST_F(RecoveryFixture, AFolderThatCannotTakeTheScansPicturesIsRefusedBeforeTheScan) {
    std::ofstream(dir / "a-file") << "x";
    // A folder the system takes, whose date folders' temporary names it does not.
    fs::path deep = dir;
    while (4060 - deep.string().size() - 1 > 200) deep /= std::string(150, 'd');
    // The loop adds 150-character names until at most 200 characters remain under 4060. The last
    // name then fills the path to exactly 4060 characters. For example, at 3900 characters it adds
    // a separator and 159 'e's.
    deep /= std::string(4060 - deep.string().size() - 1, 'e');
    const struct {
        std::string folder, textHas;
    } rows[] = {
        {deep.string(), "the paths of the pictures in it would be longer than the system allows"},
        {(dir / "a-file" / "out").string(), "is not a folder"},
    };
    for (const auto& row : rows) {
        // Boxes from an earlier row would spoil the count of one box per refusal.
        form->MessageBoxes.clear();
        form->FolderAnswers = {row.folder};
        form->btnRecoverOnClick();
        // Each row's folder is refused before any worker exists, and the button keeps its start
        // role.
        EXPECT_EQ(form->WorkersCreated, 0) << row.folder;
        ASSERT_EQ(form->MessageBoxes.size(), 1u) << row.folder;
        EXPECT_NE(form->MessageBoxes[0].Text.find(row.textHas), std::string::npos) << row.textHas;
        EXPECT_EQ(form->MessageBoxes[0].Buttons, TMessageButtons::mbOK);
        EXPECT_EQ(C("btnRecover").caption, "Find my Pictures");
        EXPECT_TRUE(C("btnRecover").enabled);
    }
    std::error_code ec;
    // The error_code overload keeps exists from throwing on a path that is too long.
    EXPECT_FALSE(fs::exists(deep, ec)) << "nothing was made for a refused folder";
}

// What the scan was started with cannot change under it, and every way a
// scan ends gives the inputs back.
TEST_F(RecoveryFixture, TheScansInputsAreLockedUntilItEndsHoweverItEnds) {
    const std::vector<std::string> inputs = {"cbbRecoverDrive", "chkCam", "chkApp", "grpSort", "chkDeep",
                                             "chkOtherKinds"};
    // Starts a held scan, checks the locks, ends the scan the way end says, then opens the gate
    // and checks that every input is enabled again.
    const auto lockedWhile = [&](const char* ending, const std::function<void()>& end) {
        SCOPED_TRACE(ending);
        // The gate is closed again because the previous ending left it open.
        gate = false;
        ASSERT_TRUE(StartGatedScan());
        for (const std::string& name : inputs) EXPECT_FALSE(C(name).enabled) << name;
        // These two controls stay enabled while the others are locked.
        EXPECT_TRUE(C("chkShutdown").enabled) << "the power-off choice is read at the end";
        EXPECT_TRUE(C("cbb1").enabled) << "the language may change at any time";
        end();
        gate = true;
        ASSERT_TRUE(WaitForEnd());
        for (const std::string& name : inputs) EXPECT_TRUE(C(name).enabled) << name;
    };
    lockedWhile("completed", [] {});
    lockedWhile("cancelled", [&] {
        form->MessageBoxAnswers = {true};
        form->btnRecoverOnClick();
        // A cancelled scan keeps its inputs locked until its worker has really ended, not merely
        // until the button changes role.
        for (const std::string& name : inputs) EXPECT_FALSE(C(name).enabled) << name << " while the scan is ending";
    });
    // The held worker has not yet opened the image, so removing it makes the open fail once the
    // gate opens.
    lockedWhile("failed", [&] { fs::remove(image); });
}

// Every scan that read its source ends in one summary: how it ended, what
// it saved and passed over, the unreadable sectors, the time and the whole
// folder path, with its two ways on.
TEST_F(RecoveryFixture, AScanEndsInOneSummaryThatOpensTheFolderOrSearchesAgain) {
    form->SummaryAnswers = {TSummaryChoice::scOpenFolder};
    ASSERT_TRUE(StartGatedScan());
    // 3725 seconds is 1 hour, 2 minutes and 5 seconds: 3600 + 120 + 5.
    form->Clock += 3725;  // the scan's own time, as the clock shows it at the end
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(form->Summaries.size(), 1u);
    const TScanSummary& summary = form->Summaries[0];
    EXPECT_EQ(summary.Caption, "Recovery completed");
    EXPECT_EQ(summary.Text, "Recovery completed\n"
                            "Pictures restored: 2\n"
                            "Pictures passed over by the filters: 0\n"
                            "Unreadable sectors: 0\n"
                            "Time taken: 1 h 2 m 5 s\n"
                            "Saved in: " + (dir / "out").string());
    EXPECT_EQ(summary.OpenFolderButton, "Open folder");
    EXPECT_EQ(summary.SearchAgainButton, "Search again");
    EXPECT_EQ(summary.CloseButton, "Close");
    // The summary's Open folder choice opened the folder the scan saved into.
    EXPECT_EQ(form->OpenedFolders, std::vector<std::string>{(dir / "out").string()});
    EXPECT_TRUE(form->MessageBoxes.empty());

    // "Search again" asks for a folder and scans the same drive once more,
    // from within the last scan's end.
    fs::create_directories(dir / "again");
    // The click's prompt starts the second scan. Search again in its summary uses the second
    // answer to start the third, whose summary is closed.
    form->FolderAnswers = {(dir / "again").string(), (dir / "again").string()};
    form->SummaryAnswers = {TSummaryChoice::scSearchAgain, TSummaryChoice::scClose};
    form->btnRecoverOnClick();
    // The wait is for the third summary because the third scan starts from within the second
    // scan's end.
    ASSERT_TRUE(form->PumpUntil([&] { return form->Summaries.size() == 3; }));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(form->WorkersCreated, 3);
    EXPECT_EQ(FileBytes(dir / "again" / "2.jpg"), pictures[1]);
    // The second scan saved 1.jpg and 2.jpg into again, so the third continues at 3.jpg, and its
    // copy of pictures[1] becomes 4.jpg.
    EXPECT_EQ(FileBytes(dir / "again" / "4.jpg"), pictures[1]) << "the second scan goes on after the first's pictures";
    EXPECT_EQ(form->Summaries[2].Text.substr(form->Summaries[2].Text.rfind('\n') + 1),
              "Saved in: " + (dir / "again").string());
    // Neither later summary chose Open folder, so the list still holds only the first folder.
    EXPECT_EQ(form->OpenedFolders.size(), 1u);
}

TEST_F(RecoveryFixture, ACancelledScanIsSummedUpAndAClosedWindowSumsUpNothing) {
    ASSERT_TRUE(StartGatedScan());
    form->MessageBoxAnswers = {true};
    form->btnRecoverOnClick();
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(form->Summaries.size(), 1u);
    EXPECT_EQ(form->Summaries[0].Caption, "Operation aborted.");
    EXPECT_EQ(form->Summaries[0].Text.rfind("Operation aborted.\nPictures restored: 0\n", 0), 0u)
        << form->Summaries[0].Text;

    // The gate is closed again so the next scan is held while the window closes.
    gate = false;
    ASSERT_TRUE(StartGatedScan());
    CloseDuringTheGatedScan();
    // A scan stopped by closing the window adds no summary.
    EXPECT_EQ(form->Summaries.size(), 1u) << "no box pops up over a window being closed";
}

// The power-off at the end counts down and can be cancelled; cancelled, the
// summary follows. A scan that did not complete never turns anything off.
TEST_F(RecoveryFixture, ThePowerOffAtTheEndCountsDownAndCanBeCancelled) {
    C("chkShutdown").checked = true;
    const auto scan = [&] {
        form->FolderAnswers = {(dir / "out").string()};
        form->btnRecoverOnClick();
        return WaitForEnd();
    };
    // A false answer cancels the countdown, so the computer stays on and the summary follows.
    form->CountDownAnswers = {false};
    ASSERT_TRUE(scan());
    ASSERT_EQ(form->CountDowns.size(), 1u);
    // The countdown records its title, the seconds shown from 60 down to 0, and its Cancel button.
    EXPECT_EQ(form->CountDowns[0], (std::vector<std::string>{"Turn off computer when finished",
                                                              "The computer turns off in 60 seconds.",
                                                              "The computer turns off in 1 seconds.",
                                                              "The computer turns off in 0 seconds.", "Cancel"}));
    EXPECT_EQ(form->PowerOffs, 0);
    EXPECT_EQ(form->Summaries.size(), 1u);

    // A true answer lets the countdown run out: the computer is turned off and no summary is
    // shown.
    form->CountDownAnswers = {true};
    ASSERT_TRUE(scan());
    EXPECT_EQ(form->PowerOffs, 1);
    EXPECT_EQ(form->Summaries.size(), 1u) << "nobody is there to read it";

    // A cancelled scan with power-off checked must add no countdown and no power-off.
    gate = false;
    ASSERT_TRUE(StartGatedScan());
    form->MessageBoxAnswers = {true};
    form->btnRecoverOnClick();
    gate = true;
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(form->CountDowns.size(), 2u);
    EXPECT_EQ(form->PowerOffs, 1);
}
