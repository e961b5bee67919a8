// The window's update step: which check it starts, what the updater's calls
// do to the window, and when the window counts a scan as running (no update
// is installed then). A scripted updater stands in for the real one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FakeForm.h"
#include "GatedWorker.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// What the window handed the worker, seen from inside the worker.
struct TStartedWith {
    // Filled at the top of Execute, so they hold what the thread was given before it started.
    std::string VersionText, ProgramFolder, BaseAddress, PublicKey;
};

// Instead of fetching anything, runs its steps one by one on the main
// thread, as the real worker reaches the window.
class TScriptedUpdater : public TUpdaterThread {
public:
    using TStep = std::function<void(IUpdateWindow&)>;
    // Passes true as the default factory in StartUpdateCheck does, so the thread waits for Start.
    // seen and done are the fixture's and must outlive the thread.
    TScriptedUpdater(IUpdateWindow& window, std::vector<TStep> steps, TStartedWith& seen, std::atomic<bool>& done)
        : TUpdaterThread(true, window), window_(window), steps_(std::move(steps)), seen_(seen), done_(done) {}

protected:
    void Execute() override {
        seen_ = {VersionText, ProgramFolder, BaseAddress, PublicKey};
        // Each step goes through Synchronize, so the window calls happen one at a time, in list
        // order. The recorder can therefore read the controls right after each call.
        for (const TStep& step : steps_) Synchronize([&] { step(window_); });
        // Set only after the last step has returned. WaitForUpdater and TearDown pump the form
        // until they see it; done is atomic because it is written from the worker's thread.
        done_ = true;
    }

private:
    IUpdateWindow& window_;
    std::vector<TStep> steps_;
    // seen is read only after done has turned true.
    TStartedWith& seen_;
    std::atomic<bool>& done_;
};

// Each test gets a fresh folder for settings.ini. started tells whether the form asked for an
// updater at all, and done tells whether that updater has run every step.
struct UpdateStepFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_update_step");
    }
    void TearDown() override {
        // With no updater started, the condition holds at once. Otherwise the form is pumped until
        // the thread is done, since it writes to this fixture's seen and done.
        if (form) form->PumpUntil([&] { return !started || done; });
        form.reset();
        fs::remove_all(dir);
    }
    // A form whose build has the given update source and whose settings.ini holds settings.
    void CreateForm(const TUpdateSource& source, const std::string& settings,
                    std::vector<TScriptedUpdater::TStep> steps = {}) {
        // Written in binary so the "\r\n" line ends of the test's settings reach the file
        // unchanged.
        std::ofstream(dir / "settings.ini", std::ios::binary) << settings;
        form = std::make_unique<TFakeForm>((dir / "settings.ini").string());
        form->UpdateSource = source;
        // steps is captured by value, so each updater gets its own copy. started turns true only
        // when the form calls the factory, which is how a case tells that no check began.
        form->UpdaterFactory = [this, steps](IUpdateWindow& window) {
            started = true;
            return new TScriptedUpdater(window, steps, seen, done);
        };
        // The factory is set before FormCreate because, as the cases show, the check starts during
        // it.
        form->FormCreate();
    }
    // Tests assert on this result, so if pumping gives up the case stops instead of reading an
    // unfilled seen.
    bool WaitForUpdater() { return form->PumpUntil([&] { return done.load(); }); }

    fs::path dir;
    std::unique_ptr<TFakeForm> form;
    TStartedWith seen;
    std::atomic<bool> started{false}, done{false};
};

// A build with both an address and a key, so a check starts unless a case clears one. Its address
// already ends in '/'.
const TUpdateSource kBuild{"https://updates.example/", "RWQkey"};

}  // namespace

TEST_F(UpdateStepFixture, StartsTheCheckWithTheProgramsVersionFolderAndAddress) {
    const struct {
        const char* name;
        TUpdateSource build;
        std::string settings;
        std::string expectedAddress;  // empty: no check is started
    } cases[] = {
        {"the build's address", kBuild, "", kBuild.BaseAddress},
        {"UpdateURL replaces it", kBuild, "[main]\r\nUpdateURL=http://127.0.0.1:8080/mirror\r\n",
         "http://127.0.0.1:8080/mirror/"},
        {"a build without a key checks nothing", {kBuild.BaseAddress, ""}, "[main]\r\nUpdateURL=http://mirror/\r\n", ""},
        {"a build without an address checks nothing", {"", "RWQkey"}, "[main]\r\nUpdateURL=http://mirror/\r\n", ""},
    };
    // The fixture is reused for every case. The flags and seen are reset, and CreateForm replaces
    // the previous form, whose updater has already finished.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started = false;
        done = false;
        seen = {};
        CreateForm(c.build, c.settings);
        // Without a key or an address, UpdateSourceFor returns an empty source, so the factory is
        // never called even though UpdateURL is set.
        if (c.expectedAddress.empty()) {
            EXPECT_FALSE(started);
            EXPECT_EQ(form->UpdaterThread, nullptr);
            continue;
        }
        EXPECT_NE(form->UpdaterThread, nullptr);
        ASSERT_TRUE(WaitForUpdater());
        EXPECT_EQ(seen.VersionText, "1.5.0.16");
        EXPECT_EQ(seen.ProgramFolder, dir.string() + "/");
        EXPECT_EQ(seen.BaseAddress, c.expectedAddress);
        EXPECT_EQ(seen.PublicKey, "RWQkey");
        EXPECT_TRUE(form->Errors.empty());
    }
}

TEST_F(UpdateStepFixture, TheUpdatersTextsAndProgressReachTheStatusBar) {
    std::vector<std::string> shown;
    // Each entry joins the step's name, the status bar caption, the label caption and the progress
    // position, read right after the call.
    const auto record = [&](const std::string& what) {
        shown.push_back(what + "|" + form->Fake("sbMain").caption + "|" + form->Fake("lblStatus").caption + "|" +
                        std::to_string(form->Fake("pbMainProgress").position));
    };
    CreateForm(kBuild, "",
               {[&](IUpdateWindow& w) { w.UpdateRecoveryStatus("Updating"); record("recovery"); },
                [&](IUpdateWindow& w) { w.UpdateStatus("Update completed"); record("status"); },
                [&](IUpdateWindow& w) { w.SetUpdateProgress(37); record("progress"); },
                [&](IUpdateWindow& w) { w.UpdateRecoveryStatus("No internet connection!"); record("recovery"); },
                [&](IUpdateWindow& w) { w.UpdateRecoveryStatus(""); record("cleared"); }});
    ASSERT_TRUE(WaitForUpdater());

    // The label shows the recovery text with one blank on each side, and an empty text leaves two
    // blanks. UpdateStatus changes only the status bar, and SetUpdateProgress changes only the
    // position.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "recovery|Updating| Updating |0",
                         "status|Update completed| Updating |0",
                         "progress|Update completed| Updating |37",
                         "recovery|No internet connection!| No internet connection! |37",
                         "cleared||  |37",
                     }));
    // None of these calls asks the program to quit.
    EXPECT_EQ(form->QuitCalls, 0);
}

TEST_F(UpdateStepFixture, TerminateAppEndsTheProgram) {
    CreateForm(kBuild, "", {[](IUpdateWindow& w) { w.UpdateRecoveryStatus("Restarting"); },
                            [](IUpdateWindow& w) { w.TerminateApp(); }});
    ASSERT_TRUE(WaitForUpdater());
    EXPECT_EQ(form->QuitCalls, 1);
    // The status text from the step before TerminateApp is still shown after it.
    EXPECT_EQ(form->Fake("sbMain").caption, "Restarting");
}

// ScanRunning spans more than RecoveryRunning. It is already true before the worker reports its
// start, and after a cancel it stays true until the worker has ended.
TEST_F(UpdateStepFixture, AScanCountsFromTheClickUntilItsWorkerHasEnded) {
    const std::string image = (dir / "card.img").string();
    // A 64 KiB image of zeros serves as the drive to scan.
    std::ofstream(image, std::ios::binary) << std::string(64 * 1024, '\0');
    fs::create_directories(dir / "out");
    form = std::make_unique<TFakeForm>((dir / "settings.ini").string(), std::vector<std::string>{image});
    form->FormCreate();
    form->RecreateDriveList({});
    // gate is handed to every worker the factory makes. Setting it later is what lets the worker
    // end.
    std::atomic<bool> gate{false};
    form->WorkerFactory = [&](IRecoveryWindow& window, TScanRequest request) {
        return std::make_unique<TGatedWorker>(window, gate, std::move(request));
    };
    form->FolderAnswers = {(dir / "out").string()};
    EXPECT_FALSE(form->ScanRunning());

    form->btnRecoverOnClick();
    ASSERT_EQ(form->WorkersCreated, 1);
    EXPECT_FALSE(form->RecoveryRunning) << "the worker has not reported its start yet";
    EXPECT_TRUE(form->ScanRunning());
    ASSERT_TRUE(form->PumpUntil([&] { return form->RecoveryRunning; }));
    EXPECT_TRUE(form->ScanRunning());

    // The second click cancels the scan, but the worker is still held by the gate, so ScanRunning
    // stays true.
    form->btnRecoverOnClick();  // cancelled, but its worker has still to end
    EXPECT_TRUE(form->ScanRunning());
    gate = true;
    ASSERT_TRUE(form->PumpUntil([&] { return !form->WorkerAlive(); }));
    EXPECT_FALSE(form->ScanRunning());
}
