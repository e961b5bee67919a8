/*
 * Runs the updater's worker thread end to end against a loopback HTTP server and a scratch program
 * folder, recording each call it makes on the window interface. Each test publishes a version
 * text, a signed update.ini and the listed files under /files/orv/ and /dl/, runs TUpdaterThread
 * to its end, and compares the ordered window events, the folder's contents, the requests the
 * server saw, and whether the sleeping process given as the running program was ended. A
 * successful run finishes in the background: TerminateApp ends that process, and the installation
 * script then replaces the files, starts each run=1 file and deletes itself.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>

#include "TestKeys.h"
#include "TestUpdateServer.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/WaitUntil.h"
#include "update/FileProof.h"
#include "update/UpdaterThreadUnit.h"
#include "update/UpdateVersion.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const std::string kVersion = "1.5.0.16";
const std::string kNewVersion = "1.5.0.17";
const std::string kOldProgram = "old program";
// The refusal line, built from the updater's own text so the comparisons follow its wording.
const std::string kNotInstalled = std::string("recovery:") + kUpdateNotInstalledText;
// A version that is not higher: status, then an empty recovery text, with no progress reset.
const std::vector<std::string> kCurrentEvents = {"status:Update completed", "recovery:"};
// No update: the bar is also reset to 0 at the end.
const std::vector<std::string> kNoUpdateEvents = {"status:Update completed", std::string("recovery:") + kNoUpdateText,
                                                  "progress:0"};
// Shaped like kNoUpdateEvents with its own text, for a server that gives no usable answer at all.
const std::vector<std::string> kNoConnectionEvents = {"status:Update completed", "recovery:No internet connection!",
                                                      "progress:0"};

// An answer far beyond any bound, and the pieces it is served in.
constexpr size_t kHugeSize = 100 * 1024 * 1024;
// 100 MiB in 64 KiB chunks is 1600 chunks; a test passes only if less than an eighth, 12.5 MiB,
// was handed to the connection.
constexpr size_t kHugeChunk = 64 * 1024;

// The form TrustedCommentVersion reads: one version= field after a blank.
std::string TrustedComment(const std::string& version) { return "orvella update version=" + version; }

// Records what the worker tells the front end, in order. Whether a scan
// runs is the test's to say; every question is counted, and a test can wait
// for the worker to have asked.
class TRecordingWindow : public IUpdateWindow {
public:
    std::vector<std::string> Events;
    std::function<void()> OnTerminate;
    // Atomic because the test flips it while the worker polls ScanRunning.
    std::atomic<bool> Scanning{false};
    // Counts only the questions asked while this holds; unset: all of them.
    std::function<bool()> CountIf;

    bool ScanRunning() override {
        std::lock_guard<std::mutex> guard(lock_);
        // Counts under the lock and wakes waiters on every call, counted or not, so a waiter
        // rechecks after each question; the answer is Scanning at that moment.
        if (!CountIf || CountIf()) ++questions_;
        asked_.notify_all();
        return Scanning;
    }
    // Waits until the worker has asked at least count times.
    bool WaitForScanQuestions(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        // False after 20 seconds without enough questions, so a stuck worker fails the test
        // instead of hanging it.
        return asked_.wait_for(guard, std::chrono::seconds(20), [&] { return questions_ >= count; });
    }

    void UpdateStatus(const std::string& text) override { Events.push_back("status:" + text); }
    void UpdateRecoveryStatus(const std::string& text) override { Events.push_back("recovery:" + text); }
    void SetUpdateProgress(int position) override { Events.push_back("progress:" + std::to_string(position)); }
    // The fixture sets OnTerminate to end the sleeping process whose pid the script waits for.
    void TerminateApp() override {
        Events.push_back("terminate");
        if (OnTerminate) OnTerminate();
    }
    std::vector<int> Positions() const {
        std::vector<int> positions;
        for (const std::string& e : Events)
            if (e.rfind("progress:", 0) == 0) positions.push_back(std::stoi(e.substr(9)));
        return positions;
    }

private:
    std::mutex lock_;
    std::condition_variable asked_;
    int questions_ = 0;
};

struct TPublishedFile {
    std::string Name;
    std::string Bytes;
    int Run = 0;
};

// Example: bytes 0, 1 and 2 are 7, 138 and 13 (269 & 0xFF); since 131 is odd, each run of 256
// bytes holds every value once.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// A program folder (with a blank in its name) holding an old program, a
// loopback update server, and a process that stands in for the running
// program: the script waits for it, and TerminateApp ends it.
struct TUpdaterTest : ::testing::Test {
    fs::path folder;
    std::unique_ptr<TTestUpdateServer> server;
    TRecordingWindow window;
    TRunningProgram program;
    // Set while the process still needs killing and reaping, so EndProgram acts once whether
    // TerminateApp or TearDown calls it first.
    bool programRunning = false;
    std::vector<TPublishedFile> published;
    // Whether the tool created its output folder, kept for the refusal test after that folder is
    // removed.
    bool toolMadeOutput = false;

    void SetUp() override {
        setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the machine must not answer for the test server
        folder = FreshTestFolder("orvella updater");
        WriteAll(folder / "orvella", kOldProgram);
        fs::permissions(folder / "orvella", fs::perms(0755));
        server = std::make_unique<TTestUpdateServer>();
        // sleep 60 outlasts a test; its pid goes to the worker as the program the script waits
        // for.
        program = StartProgram({"/bin/sleep", "60"});
        programRunning = true;
        window.OnTerminate = [this] { EndProgram(); };
    }
    void TearDown() override {
        EndProgram();
        server.reset();
        fs::remove_all(folder);
    }
    void EndProgram() {
        if (!programRunning) return;
        kill(program.Pid, SIGTERM);
        WaitProgram(program);
        programRunning = false;
    }

    std::string ListText(const std::vector<TPublishedFile>& files, const std::string& version = kNewVersion) const {
        // Each remote address points at the server's /dl/ path, and digest and size come from the
        // bytes themselves, so served files prove against the list until a test changes them.
        std::string text = "[main]\r\nversion=" + version + "\r\nfiles=" + std::to_string(files.size()) + "\r\n";
        for (size_t i = 0; i < files.size(); ++i) {
            const TPublishedFile& f = files[i];
            // Indices below 9 give file01 to file09, matching EntrySectionName's two digits.
            text += "[file" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "]\r\nlocalname=" + f.Name +
                    "\r\nremotefile=" + server->BaseAddress() + "dl/" + f.Name + "\r\nrun=" + std::to_string(f.Run) +
                    "\r\nsha256=" + Sha256Hex(f.Bytes) + "\r\nsize=" + std::to_string(f.Bytes.size()) + "\r\n";
        }
        return text;
    }
    // Puts a signed list on the server, with a version text; the signature's
    // trusted comment names the version the maintainer's tool would name.
    void PublishList(const std::string& versionText, const std::string& list, int signer = 0, bool legacy = false,
                     const std::string& comment = TrustedComment(kNewVersion)) {
        server->Serve("/files/orv/version.txt", versionText);
        server->Serve("/files/orv/update.ini", list);
        // The signature is made by the stock tool with the chosen signer, form and trusted
        // comment, over the exact bytes served.
        server->Serve("/files/orv/update.ini.minisig", SignBytes(TestKeyPair(signer), list, legacy, comment));
    }
    // The files and their list, signed for version, announced by versionText.
    void Publish(const std::vector<TPublishedFile>& files, int signer = 0, bool legacy = false,
                 const std::string& version = kNewVersion, const std::string& versionText = kNewVersion + "\n") {
        published = files;
        // The list's version, the comment's version and the version text can each be set apart, to
        // show they must agree.
        PublishList(versionText, ListText(files, version), signer, legacy, TrustedComment(version));
        for (const TPublishedFile& f : files) server->Serve("/dl/" + f.Name, f.Bytes);
    }
    void PublishStandardUpdate(bool legacy = false) {
        // A 10000-byte program and a run=1 hook that writes its working folder to a hidden name
        // and renames it, so hook-ran.txt only ever appears complete.
        Publish({{"orvella", Pattern(10000), 0}, {"hook.sh", "#!/bin/sh\npwd > .hook-ran && mv .hook-ran hook-ran.txt\n", 1}}, 0, legacy);
    }

    std::unique_ptr<TUpdaterThread> StartUpdater(const std::string& baseAddress, const std::string& programFolder) {
        window.Events.clear();
        auto updater = std::make_unique<TUpdaterThread>(true, window);
        updater->VersionText = kVersion;
        updater->ProgramFolder = programFolder;
        updater->BaseAddress = baseAddress;
        updater->PublicKey = TestKeyPair(0).PublicKeyLine;
        updater->ProgramProcessId = static_cast<uint32_t>(program.Pid);
        // A short connect timeout and a 10 ms scan poll keep the refused-port and scan-wait tests
        // quick.
        updater->ConnectTimeoutSeconds = 5;
        updater->ScanPollMilliseconds = 10;
        updater->Start();
        return updater;
    }
    void RunUpdater(const std::string& baseAddress, const std::string& programFolder) {
        const auto updater = StartUpdater(baseAddress, programFolder);
        updater->WaitFor();
        EXPECT_FALSE(updater->FatalException()) << "nothing may leave the worker";
    }
    void RunUpdater() { RunUpdater(server->BaseAddress(), folder.string() + "/"); }
    std::unique_ptr<TUpdaterThread> StartUpdater() { return StartUpdater(server->BaseAddress(), folder.string() + "/"); }
    // Every published file lies fetched in full beside the program. Once it
    // does, the worker asks about the scan at most once for the bar's last
    // move, once before the installation, and then once per pause: a third
    // question means that it waits.
    bool AllFilesFetched() const {
        for (const TPublishedFile& f : published) {
            std::error_code error;
            // Only sizes are compared; the error_code overload reports a missing file without
            // throwing, and || error refuses it.
            if (fs::file_size(folder / (f.Name + ".up"), error) != f.Bytes.size() || error) return false;
        }
        return true;
    }
    // Waits for the installation script to finish (it removes itself) and
    // for the file it starts to have run (whose output gets its name only
    // when it is complete).
    void WaitForInstallation() {
        // Both, because the script deletes itself at its end while the hook runs in the background
        // on its own schedule.
        EXPECT_TRUE(WaitUntil([this] { return !fs::exists(folder / "updater.sh") && fs::exists(folder / "hook-ran.txt"); }))
            << "the installation did not finish";
    }
    // Runs the maintainer's tool on a release of files into a scratch
    // folder and serves what it made; answers the tool's result.
    TProgramResult PublishWithTheTool(const std::string& version, const std::vector<TPublishedFile>& files) {
        // Release and output sit beside the program folder, not in it, so FolderNames sees only
        // what the updater leaves there.
        const fs::path release = folder.string() + " release";
        const fs::path output = folder.string() + " server";
        fs::remove_all(release);
        fs::remove_all(output);
        fs::create_directories(release);
        std::vector<std::string> argv = {ORVELLA_TEST_DATA "/../../tools/make-update", "-s", TestKeyPair(0).SecretKeyFile};
        for (const TPublishedFile& f : files) {
            // Building the path from a u8string reads the name's bytes as UTF-8.
            std::ofstream(release / fs::path(std::u8string(f.Name.begin(), f.Name.end())), std::ios::binary) << f.Bytes;
            // Only run=1 files are passed with -r.
            if (f.Run == 1) argv.insert(argv.end(), {"-r", f.Name});
        }
        argv.insert(argv.end(), {version, server->BaseAddress(), release.string(), output.string()});
        const TProgramResult made = RunProgram(argv);
        // Read before the folder is removed below.
        toolMadeOutput = fs::exists(output);
        // Each file is served at its path relative to the output folder, so the tool's layout is
        // what the worker fetches.
        if (toolMadeOutput)
            for (const auto& entry : fs::recursive_directory_iterator(output))
                if (entry.is_regular_file())
                    server->Serve((fs::path("/") / fs::relative(entry.path(), output)).generic_string(),
                                  ReadAll(entry.path()));
        fs::remove_all(release);
        fs::remove_all(output);
        return made;
    }

    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // The update was refused: the old program untouched, no scratch files, the program goes on.
    void ExpectNothingInstalled() {
        // Exactly the old program: no .up file, downloaded list, signature or script is left.
        EXPECT_EQ(FolderNames(), std::set<std::string>{"orvella"});
        EXPECT_EQ(ReadAll(folder / "orvella"), kOldProgram);
        // Still true means TerminateApp was never called.
        EXPECT_TRUE(programRunning) << "the program must go on";
    }
};

}  // namespace

TEST_F(TUpdaterTest, AVersionThatIsNotHigherIsTheCurrentOne) {
    // Each announced version comes with its own correctly signed list, as a
    // server that still holds an old release would serve it.
    for (const std::string& text : {kVersion, kVersion + "\n", " " + kVersion + "\r\n", std::string("1.5.0.15"),
                                   std::string("1.5.0.9"), std::string("1.5.0.10\n"), std::string("0.9.9.99")}) {
        SCOPED_TRACE(text);
        // The list is signed for the trimmed version so it would prove on its own; only the
        // comparison stops the update.
        Publish({{"orvella", "a signed older program", 0}}, 0, false, TrimmedVersionText(text), text);
        RunUpdater();
        EXPECT_EQ(window.Events, kCurrentEvents);
        ExpectNothingInstalled();
        EXPECT_FALSE(server->WasRequested("/files/orv/update.ini"));
    }
}

TEST_F(TUpdaterTest, NewVersionIsInstalledByTheScriptAfterTheProgramEnds) {
    // The version text carries a line end, as echo writes it.
    PublishStandardUpdate();
    RunUpdater();

    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.front(), "recovery:Updating") << "no progress while the version and the list come in";
    EXPECT_EQ(window.Events[1], "status:Updating");
    const std::vector<std::string> ending = {"recovery:Restarting", "status:Update completed", "progress:0", "terminate"};
    ASSERT_GE(window.Events.size(), ending.size());
    // The run ends with the restart text, the completed status, a bar reset and the terminate
    // request, in that order.
    EXPECT_EQ(std::vector<std::string>(window.Events.end() - 4, window.Events.end()), ending);

    // One run of the bar per file, each from 0 up to 100.
    std::vector<int> positions = window.Positions();
    positions.pop_back();  // the final reset
    int runs = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        // A new run begins where 0 follows 100; inside a run the position never falls.
        if (i == 0 || (positions[i] == 0 && positions[i - 1] == 100)) {
            ++runs;
            EXPECT_EQ(positions[i], 0);
        } else {
            EXPECT_GE(positions[i], positions[i - 1]);
        }
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_GT(positions.size(), 5u) << "the bar moves with every read of the bigger file";

    WaitForInstallation();
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "hook.sh", "hook-ran.txt"}));
    EXPECT_EQ(ReadAll(folder / "orvella"), Pattern(10000));
    EXPECT_NE(fs::status(folder / "orvella").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadAll(folder / "hook-ran.txt"), folder.string() + "\n") << "started in the program's folder";

    for (const TRecordedRequest& request : server->Requests()) {
        // Every request, for version text, list, signature and files alike, must carry the
        // updater's User-Agent and both no-cache headers.
        EXPECT_EQ(request.UserAgent, kUpdateUserAgent) << request.Path;
        EXPECT_EQ(request.CacheControl, "no-cache") << request.Path;
        EXPECT_EQ(request.Pragma, "no-cache") << request.Path;
    }
}

TEST_F(TUpdaterTest, AReleaseMadeWithTheMaintainersToolIsInstalled) {
    // 1.5.0.100 is higher than 1.5.0.16, though not as text.
    const TProgramResult made =
        PublishWithTheTool("1.5.0.100", {{"orvella", "new program", 0}, {"hook.sh", "#!/bin/sh\ntouch hook-ran.txt\n", 1}});
    // The tool must succeed before the updater runs on what it served.
    ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
    RunUpdater();
    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.back(), "terminate");
    WaitForInstallation();
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "hook.sh", "hook-ran.txt"}));
    EXPECT_EQ(ReadAll(folder / "orvella"), "new program");
}

TEST_F(TUpdaterTest, TheUpdateInAReleaseFolderIsInstalled) {
    // The last step of make release, with key pair 0 standing for the
    // maintainer's; the packages are stand-ins, the program is what counts.
    const fs::path work = folder.string() + " release";
    fs::remove_all(work);
    fs::create_directories(work / "built");
    const fs::path built = work / "built";
    for (const char* name : {"orvella.deb", "setup.exe", "portable.zip"}) WriteAll(built / name, name);
    WriteAll(built / "orvella", "new program");
    // The .pub layout: comment line, then key line.
    WriteAll(work / "key.pub", "untrusted comment: minisign public key\n" + TestKeyPair(0).PublicKeyLine + "\n");
    const fs::path release = work / "release";
    const TProgramResult made = RunProgram(
        {ORVELLA_TEST_DATA "/../../scripts/release-assemble.sh", "-s", TestKeyPair(0).SecretKeyFile, "-p",
         (work / "key.pub").string(), kNewVersion, release.string(), server->BaseAddress(), (built / "orvella.deb").string(),
         (built / "setup.exe").string(), (built / "portable.zip").string(), (built / "orvella").string()});
    ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
    // The release holds the packages and a signed checksum file beside its update folder.
    for (const char* name : {"orvella.deb", "setup.exe", "portable.zip", "SHA256SUMS", "SHA256SUMS.minisig"})
        EXPECT_TRUE(fs::is_regular_file(release / name)) << name;
    const fs::path update = release / "update";
    // The update folder's files are served at their paths below it, so the layout the script made
    // is what the worker fetches.
    for (const auto& entry : fs::recursive_directory_iterator(update))
        if (entry.is_regular_file())
            server->Serve((fs::path("/") / fs::relative(entry.path(), update)).generic_string(), ReadAll(entry.path()));

    RunUpdater();
    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.back(), "terminate");
    // Waits for the new content rather than hook-ran.txt, since this release marks no file to run.
    EXPECT_TRUE(WaitUntil([this] { return !fs::exists(folder / "updater.sh") && ReadAll(folder / "orvella") == "new program"; }))
        << "the release's update was not installed";
    fs::remove_all(work);
}

TEST_F(TUpdaterTest, AnOlderReleaseSignedByTheMaintainerIsNotInstalledAgain) {
    // The maintainer's own, correctly signed release of 1.5.0.10, served
    // with a version text that names something newer.
    const TProgramResult made = PublishWithTheTool("1.5.0.10", {{"orvella", "old faulty program", 0}});
    ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
    for (const std::string& announced : {kNewVersion, std::string("9.9.9.9\n")}) {
        SCOPED_TRACE(announced);
        server->Serve("/files/orv/version.txt", announced);
        RunUpdater();
        EXPECT_EQ(window.Events, (std::vector<std::string>{"progress:0", kNotInstalled}));
        ExpectNothingInstalled();
        // No file below the release's own path is requested.
        EXPECT_FALSE(server->WasRequested("/files/orv/1.5.0.10/"));
    }
}

// For each name the program refuses and each version it could not parse, the tool must fail with a
// message naming the rule and create no output folder.
TEST_F(TUpdaterTest, TheMaintainersToolRefusesWhatTheProgramWouldRefuseOrMisread) {
    const struct {
        const char* name;
        const char* version;
        const char* message;
    } cases[] = {
        {"photo\u00e9.exe", "1.5.0.17", "unsafe file name"},
        {"a&b.exe", "1.5.0.17", "unsafe file name"},
        {"-run", "1.5.0.17", "unsafe file name"},
        {"updater.sh", "1.5.0.17", "unsafe file name"},
        {"UPDATER.BAT", "1.5.0.17", "unsafe file name"},
        {"orvella.", "1.5.0.17", "unsafe file name"},
        {"orvella", "1.5.0", "four numbers"},
        {"orvella", "1.5.0.17-beta", "four numbers"},
        {"orvella", "1.5.0.4294967296", "past 4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version);
        const TProgramResult made = PublishWithTheTool(c.version, {{c.name, "x", 0}});
        EXPECT_NE(made.ExitStatus, 0);
        EXPECT_NE(made.Stderr.find(c.message), std::string::npos) << made.Stderr;
        EXPECT_FALSE(toolMadeOutput);
    }
}

// The -l form signs the list bytes themselves; the worker must still get as far as the terminate
// request.
TEST_F(TUpdaterTest, ListSignedInTheLegacyFormIsAccepted) {
    PublishStandardUpdate(true);
    RunUpdater();
    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.back(), "terminate");
}

// A missing version.txt, a chunked answer without a length, an empty answer and a refused
// connection all end as no connection, not as no update.
TEST_F(TUpdaterTest, AServerThatCannotBeReachedOrAnswersNoProperVersionMeansNoConnection) {
    const struct {
        const char* name;
        std::function<void(TTestUpdateServer&)> serve;
    } cases[] = {
        {"404 with a body", [](TTestUpdateServer&) {}},
        {"chunked, no Content-Length",
         [](TTestUpdateServer& s) {
             s.ServeWith("/files/orv/version.txt", [](const httplib::Request&, httplib::Response& r) {
                 // Holds a version higher than the program's, yet the expected result is no
                 // connection: the answer has no Content-Length.
                 r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                     sink.write("9.9.9.9", 7);
                     sink.done();
                     return true;
                 });
             });
         }},
        {"Content-Length 0",
         [](TTestUpdateServer& s) {
             s.ServeWith("/files/orv/version.txt", [](const httplib::Request&, httplib::Response& r) {
                 r.set_header("Content-Length", "0");
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->Remove("/files/orv/version.txt");
        c.serve(*server);
        RunUpdater();
        EXPECT_EQ(window.Events, kNoConnectionEvents);
        ExpectNothingInstalled();
    }
    // RefusedPort gives a port nobody listens on, so the connect fails at once rather than timing
    // out.
    RunUpdater("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/", folder.string() + "/");
    EXPECT_EQ(window.Events, kNoConnectionEvents) << "refused connection";
    ExpectNothingInstalled();
}

// version.txt stays as published unless a case replaces it; a missing or failing update.ini, a
// version text of 1 MiB and one that does not parse all give no update, and no file is requested.
TEST_F(TUpdaterTest, AServerWithoutAnUpdateSaysSoAndLeavesNothing) {
    const struct {
        const char* name;
        std::function<void(TTestUpdateServer&)> serve;
    } cases[] = {
        {"no update.ini", [](TTestUpdateServer& s) { s.Remove("/files/orv/update.ini"); }},
        {"update.ini answers 500",
         [](TTestUpdateServer& s) {
             s.ServeWith("/files/orv/update.ini", [](const httplib::Request&, httplib::Response& r) {
                 r.status = 500;
                 r.set_content("server error", "text/plain");
             });
         }},
        {"a version text of 1 MiB",
         [](TTestUpdateServer& s) { s.Serve("/files/orv/version.txt", "9.9.9.9" + std::string(1024 * 1024, ' ')); }},
        {"a version text that is no version", [](TTestUpdateServer& s) { s.Serve("/files/orv/version.txt", "<html>"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Published afresh each round, since the cases remove or replace paths.
        PublishStandardUpdate();
        c.serve(*server);
        RunUpdater();
        EXPECT_EQ(window.Events, kNoUpdateEvents);
        ExpectNothingInstalled();
        EXPECT_FALSE(server->WasRequested("/dl/"));
    }
}

TEST_F(TUpdaterTest, AnAnswerPastItsBoundIsStoppedLongBeforeItsEnd) {
    // The server counts what it could hand to the connection: with the bound
    // the transfer stops at once, and only what the sockets buffer gets out.
    const auto serveHuge = [&](const std::string& path, std::shared_ptr<std::atomic<size_t>> sent) {
        server->ServeWith(path, [sent](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(kHugeSize, "application/octet-stream",
                                   [sent](size_t offset, size_t, httplib::DataSink& sink) {
                                       // offset is the count already asked for, so the last chunk
                                       // is cut to what remains.
                                       const std::string chunk(std::min<size_t>(kHugeChunk, kHugeSize - offset), 'x');
                                       // A failed write means the client has gone; counting only
                                       // after a successful one makes sent what reached the
                                       // connection.
                                       if (!sink.write(chunk.data(), chunk.size())) return false;
                                       *sent += chunk.size();
                                       return true;
                                   });
        });
    };
    // An oversized version.txt reads as no update, while an oversized list or file is refused
    // after fetching begins; the file is listed with 10 bytes, so its bound is tiny.
    const struct {
        const char* name;
        const char* path;
        std::vector<std::string> events;  // the last ones
    } cases[] = {
        {"version.txt", "/files/orv/version.txt", kNoUpdateEvents},
        {"update.ini", "/files/orv/update.ini", {"progress:0", kNotInstalled}},
        {"a file listed with 10 bytes", "/dl/orvella", {"progress:0", kNotInstalled}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Publish({{"orvella", Pattern(10), 0}});
        const auto sent = std::make_shared<std::atomic<size_t>>(0);
        serveHuge(c.path, sent);
        RunUpdater();
        ASSERT_GE(window.Events.size(), c.events.size());
        EXPECT_EQ(std::vector<std::string>(window.Events.end() - c.events.size(), window.Events.end()), c.events);
        ExpectNothingInstalled();
        EXPECT_TRUE(server->WasRequested(c.path));
        // Under 12.5 MiB of 100: the worker stopped well before the end.
        EXPECT_LT(sent->load(), kHugeSize / 8) << "bytes the server got out";
    }
}

// Each case spoils one part of a published standard update: the signature, the signer, the list
// bytes, the versions that must agree, or a file's bytes or length. Every case must end with a bar
// reset, the refusal text and an untouched folder.
TEST_F(TUpdaterTest, AnUnprovedListOrFileIsNeverInstalled) {
    const struct {
        const char* name;
        std::function<void(TUpdaterTest&)> spoil;
    } cases[] = {
        {"garbage signature",
         [](TUpdaterTest& t) { t.server->Serve("/files/orv/update.ini.minisig", "untrusted comment: x\nRUQ=\n"); }},
        {"no signature", [](TUpdaterTest& t) { t.server->Remove("/files/orv/update.ini.minisig"); }},
        {"signed by another key", [](TUpdaterTest& t) { t.Publish(t.published, 1); }},
        {"list changed after signing",
         [](TUpdaterTest& t) {
             std::string list = t.ListText(t.published);
             // The run flag changes after signing, so the list still parses but no longer matches
             // its signature.
             list.replace(list.find("run=0"), 5, "run=1");
             t.server->Serve("/files/orv/update.ini", list);
         }},
        // An update only goes forward.
        {"an older signed list served again",
         [](TUpdaterTest& t) { t.Publish(t.published, 0, false, "1.5.0.10", kNewVersion); }},
        {"the program's own list served again",
         [](TUpdaterTest& t) { t.Publish(t.published, 0, false, kVersion, kNewVersion); }},
        {"a list for another version than announced",
         [](TUpdaterTest& t) { t.Publish(t.published, 0, false, "1.5.0.18", kNewVersion); }},
        {"a list without a version",
         [](TUpdaterTest& t) {
             std::string list = t.ListText(t.published);
             // Removes the whole version line with its CRLF, so the rest stays well formed.
             list.erase(list.find("version="), std::string("version=" + kNewVersion + "\r\n").size());
             t.PublishList(kNewVersion, list);
         }},
        {"the trusted comment names another version",
         [](TUpdaterTest& t) { t.PublishList(kNewVersion, t.ListText(t.published), 0, false, TrustedComment("1.5.0.10")); }},
        {"the trusted comment names no version",
         [](TUpdaterTest& t) { t.PublishList(kNewVersion, t.ListText(t.published), 0, false, "timestamp:1\tfile:update.ini"); }},
        {"file changed", [](TUpdaterTest& t) { t.server->Serve("/dl/orvella", Pattern(9999) + "x"); }},
        {"file short", [](TUpdaterTest& t) { t.server->Serve("/dl/orvella", Pattern(9000)); }},
        {"file longer", [](TUpdaterTest& t) { t.server->Serve("/dl/hook.sh", t.published[1].Bytes + "\n"); }},
        {"transfer stops short",
         [](TUpdaterTest& t) {
             t.server->ServeWith("/dl/orvella", [](const httplib::Request&, httplib::Response& r) {
                 // Promises 10000 bytes, writes 5000 and returns false, which makes httplib end
                 // the connection short of the promised length.
                 r.set_content_provider(10000, "application/octet-stream",
                                        [](size_t, size_t, httplib::DataSink& sink) {
                                            const std::string part = Pattern(5000);
                                            sink.write(part.data(), part.size());
                                            return false;
                                        });
             });
         }},
        {"second file missing", [](TUpdaterTest& t) { t.server->Remove("/dl/hook.sh"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishStandardUpdate();
        c.spoil(*this);
        RunUpdater();
        ASSERT_GE(window.Events.size(), 2u);
        EXPECT_EQ(window.Events[window.Events.size() - 2], "progress:0");
        EXPECT_EQ(window.Events.back(), kNotInstalled);
        ExpectNothingInstalled();
    }
}

TEST_F(TUpdaterTest, UnsafeLocalNamesAbandonBeforeAnythingIsFetched) {
    // Each list pairs a valid hook with one refused name; the update must be refused from the list
    // alone, before any /dl/ request.
    for (const std::string name : {"../orvella", "..", "-rf", "a&b", "$(touch pwned)", "`touch pwned`", "%COMSPEC%",
                                   "a\"b", "sub/orvella", "a|b", "updater.sh", "UPDATER.BAT", "photo\xc3\xa9.exe"}) {
        SCOPED_TRACE(name);
        Publish({{"hook.sh", "#!/bin/sh\n", 1}, {name, "x", 1}});
        RunUpdater();
        ASSERT_FALSE(window.Events.empty());
        EXPECT_EQ(window.Events.back(), kNotInstalled);
        EXPECT_FALSE(server->WasRequested("/dl/"));
        ExpectNothingInstalled();
    }
}

TEST_F(TUpdaterTest, AListWithNothingToInstallIsNotARestart) {
    // A count of 0, none, a non-number or a negative number installs nothing though a file01
    // section is present, and ends like a current version rather than a restart.
    for (const std::string main : {"files=0", "", "files=x", "files=-1"}) {
        SCOPED_TRACE(main);
        PublishList(kNewVersion, "[main]\r\nversion=" + kNewVersion + "\r\n" + main + "\r\n[file01]\r\nlocalname=orvella\r\n");
        RunUpdater();
        EXPECT_EQ(window.Events, kCurrentEvents);
        ExpectNothingInstalled();
    }
    EXPECT_FALSE(server->WasRequested("/dl/"));
}

TEST_F(TUpdaterTest, AFolderThatCannotBeWrittenAbandonsTheUpdate) {
    PublishStandardUpdate();
    // A folder that does not exist cannot take the scratch files, so the worker must refuse
    // without asking the program to end.
    RunUpdater(server->BaseAddress(), (folder / "missing").string() + "/");
    EXPECT_EQ(window.Events, (std::vector<std::string>{"progress:0", kNotInstalled}));
    ExpectNothingInstalled();
}

TEST_F(TUpdaterTest, AnUpdateWaitsForTheScanToEndAndLeavesTheWindowToIt) {
    PublishStandardUpdate();
    window.Scanning = true;
    // CountIf counts only questions asked after every file is fetched, so three of them prove the
    // worker is waiting.
    window.CountIf = [this] { return AllFilesFetched(); };
    const auto updater = StartUpdater();
    ASSERT_TRUE(window.WaitForScanQuestions(3));
    // While waiting, the window gets no event, and the folder holds the proved .up files beside
    // the fetched version text, list and signature, but no script.
    EXPECT_TRUE(window.Events.empty()) << "the scan owns the status and the progress bar";
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "orvella.up", "hook.sh.up", "version.txt", "update.ini",
                                                    "update.ini.minisig"}))
        << "proved and waiting, no script yet";
    EXPECT_TRUE(programRunning);

    // Clearing the flag lets the next poll pass: the worker writes the script, reports the restart
    // and asks the program to end.
    window.Scanning = false;
    updater->WaitFor();
    EXPECT_EQ(window.Events,
              (std::vector<std::string>{"recovery:Restarting", "status:Update completed", "progress:0", "terminate"}));
    WaitForInstallation();
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "hook.sh", "hook-ran.txt"}));
}

TEST_F(TUpdaterTest, AWindowThatClosesDuringTheScanEndsTheWaitAndLeavesNothing) {
    PublishStandardUpdate();
    window.Scanning = true;
    window.CountIf = [this] { return AllFilesFetched(); };
    const auto updater = StartUpdater();
    ASSERT_TRUE(window.WaitForScanQuestions(3));
    // Terminate during the scan wait must end the worker with no window event and remove every
    // file it fetched.
    updater->Terminate();
    updater->WaitFor();
    EXPECT_TRUE(window.Events.empty());
    ExpectNothingInstalled();
}

// FileMatches must agree on size and digest, accept the digest in either letter case, and refuse a
// missing file; the pid in the scratch name keeps parallel runs apart.
TEST(FileProof, SizeAndDigest) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const fs::path file = fs::temp_directory_path() / ("orvella_proof_" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary) << "abc";
    const std::string digest = Sha256Hex("abc");
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_TRUE(FileMatches(file.string(), 3, digest));
    EXPECT_TRUE(FileMatches(file.string(), 3, upper));
    EXPECT_FALSE(FileMatches(file.string(), 2, digest));
    EXPECT_FALSE(FileMatches(file.string(), 4, digest));
    EXPECT_FALSE(FileMatches(file.string(), 3, Sha256Hex("abd")));
    fs::remove(file);
    EXPECT_FALSE(FileMatches(file.string(), 3, digest)) << "a missing file";
}
