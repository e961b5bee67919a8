#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "TestKeys.h"
#include "TestUpdateServer.h"
#include "support/RunProgram.h"
#include "update/FileProof.h"
#include "update/UpdaterThreadUnit.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const std::string kVersion = "1.5.0.16";
const std::string kOldProgram = "old program";
const std::string kNotInstalled = std::string("recovery:") + kUpdateNotInstalledText;

// Records what the worker tells the front end, in order.
class TRecordingWindow : public IUpdateWindow {
public:
    std::vector<std::string> Events;
    std::function<void()> OnTerminate;

    void UpdateStatus(const std::string& text) override { Events.push_back("status:" + text); }
    void UpdateRecoveryStatus(const std::string& text, const std::string&) override { Events.push_back("recovery:" + text); }
    void SetUpdateProgress(int position) override { Events.push_back("progress:" + std::to_string(position)); }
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
};

struct TPublishedFile {
    std::string Name;
    std::string Bytes;
    int Run = 0;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    bool programRunning = false;
    std::vector<TPublishedFile> published;

    void SetUp() override {
        setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the machine must not answer for the test server
        folder = fs::temp_directory_path() / ("orvella updater " + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "orvella", std::ios::binary) << kOldProgram;
        fs::permissions(folder / "orvella", fs::perms(0755));
        server = std::make_unique<TTestUpdateServer>();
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

    std::string ListText(const std::vector<TPublishedFile>& files) const {
        std::string text = "[main]\r\nfiles=" + std::to_string(files.size()) + "\r\n";
        for (size_t i = 0; i < files.size(); ++i) {
            const TPublishedFile& f = files[i];
            text += "[file" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "]\r\nlocalname=" + f.Name +
                    "\r\nremotefile=" + server->BaseAddress() + "dl/" + f.Name + "\r\nrun=" + std::to_string(f.Run) +
                    "\r\nsha256=" + Sha256Hex(f.Bytes) + "\r\nsize=" + std::to_string(f.Bytes.size()) + "\r\n";
        }
        return text;
    }
    // Puts a signed list on the server, with a version text and the files.
    void PublishList(const std::string& version, const std::string& list, int signer = 0, bool legacy = false) {
        server->Serve("/files/orv/version.txt", version);
        server->Serve("/files/orv/update.ini", list);
        server->Serve("/files/orv/update.ini.minisig", SignBytes(TestKeyPair(signer), list, legacy));
    }
    void Publish(const std::vector<TPublishedFile>& files, int signer = 0, bool legacy = false) {
        published = files;
        PublishList(kVersion + "\n", ListText(files), signer, legacy);
        for (const TPublishedFile& f : files) server->Serve("/dl/" + f.Name, f.Bytes);
    }
    void PublishStandardUpdate(bool legacy = false) {
        Publish({{"orvella", Pattern(10000), 0}, {"hook.sh", "#!/bin/sh\npwd > hook-ran.txt\n", 1}}, 0, legacy);
    }

    void RunUpdater(const std::string& baseAddress, const std::string& programFolder) {
        window.Events.clear();
        TUpdaterThread updater(true, window);
        updater.VersionText = kVersion;
        updater.ProgramFolder = programFolder;
        updater.BaseAddress = baseAddress;
        updater.PublicKey = TestKeyPair(0).PublicKeyLine;
        updater.ProgramProcessId = static_cast<uint32_t>(program.Pid);
        updater.ConnectTimeoutSeconds = 5;
        updater.Start();
        updater.WaitFor();
        EXPECT_FALSE(updater.FatalException()) << "nothing may leave the worker";
    }
    void RunUpdater() { RunUpdater(server->BaseAddress(), folder.string() + "/"); }

    std::set<std::string> FolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    // The update was refused: the old program untouched, no scratch files, the program goes on.
    void ExpectNothingInstalled() {
        EXPECT_EQ(FolderNames(), std::set<std::string>{"orvella"});
        EXPECT_EQ(ReadAll(folder / "orvella"), kOldProgram);
        EXPECT_TRUE(programRunning) << "the program must go on";
    }
};

}  // namespace

TEST_F(TUpdaterTest, SameVersionClearsTheStatusAndLeavesNothing) {
    server->Serve("/files/orv/version.txt", kVersion);
    RunUpdater();
    EXPECT_EQ(window.Events, (std::vector<std::string>{"status:Update completed", "recovery:"}));
    ExpectNothingInstalled();
    EXPECT_FALSE(server->WasRequested("/files/orv/update.ini"));
}

TEST_F(TUpdaterTest, NewVersionIsInstalledByTheScriptAfterTheProgramEnds) {
    // The version text plus a line break differs from the program's own.
    PublishStandardUpdate();
    RunUpdater();

    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.front(), "recovery:Updating") << "no progress while the version and the list come in";
    EXPECT_EQ(window.Events[1], "status:Updating");
    const std::vector<std::string> ending = {"recovery:Restarting", "status:Update completed", "progress:0", "terminate"};
    ASSERT_GE(window.Events.size(), ending.size());
    EXPECT_EQ(std::vector<std::string>(window.Events.end() - 4, window.Events.end()), ending);

    // One run of the bar per file, each from 0 up to 100.
    std::vector<int> positions = window.Positions();
    positions.pop_back();  // the final reset
    int runs = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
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

    for (int i = 0; i < 200 && (fs::exists(folder / "updater.sh") || !fs::exists(folder / "hook-ran.txt")); ++i)
        usleep(50000);
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "hook.sh", "hook-ran.txt"}));
    EXPECT_EQ(ReadAll(folder / "orvella"), Pattern(10000));
    EXPECT_NE(fs::status(folder / "orvella").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(ReadAll(folder / "hook-ran.txt"), folder.string() + "\n") << "started in the program's folder";

    for (const TRecordedRequest& request : server->Requests()) {
        EXPECT_EQ(request.UserAgent, kUpdateUserAgent) << request.Path;
        EXPECT_EQ(request.CacheControl, "no-cache") << request.Path;
        EXPECT_EQ(request.Pragma, "no-cache") << request.Path;
    }
}

TEST_F(TUpdaterTest, AReleaseMadeWithTheMaintainersToolIsInstalled) {
    const fs::path release = folder.string() + " release";
    const fs::path output = folder.string() + " server";
    fs::create_directories(release);
    std::ofstream(release / "orvella", std::ios::binary) << "new program";
    std::ofstream(release / "hook.sh", std::ios::binary) << "#!/bin/sh\ntouch hook-ran.txt\n";
    const TProgramResult made =
        RunProgram({ORVELLA_TEST_DATA "/../../tools/make-update", "-s", TestKeyPair(0).SecretKeyFile, "-r", "hook.sh",
                    "1.5.0.17", server->BaseAddress(), release.string(), output.string()});
    ASSERT_EQ(made.ExitStatus, 0) << made.Stderr;
    for (const auto& entry : fs::recursive_directory_iterator(output))
        if (entry.is_regular_file())
            server->Serve((fs::path("/") / fs::relative(entry.path(), output)).generic_string(), ReadAll(entry.path()));
    fs::remove_all(release);
    fs::remove_all(output);

    RunUpdater();
    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.back(), "terminate");
    for (int i = 0; i < 200 && (fs::exists(folder / "updater.sh") || !fs::exists(folder / "hook-ran.txt")); ++i)
        usleep(50000);
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"orvella", "hook.sh", "hook-ran.txt"}));
    EXPECT_EQ(ReadAll(folder / "orvella"), "new program");
}

TEST_F(TUpdaterTest, TheMaintainersToolRefusesNamesTheProgramWouldRefuseOrMisread) {
    for (const char* name : {"photo\u00e9.exe", "a&b.exe", "-run"}) {
        const fs::path release = folder.string() + " release";
        fs::remove_all(release);
        fs::create_directories(release);
        std::ofstream(release / fs::path(std::u8string(reinterpret_cast<const char8_t*>(name))), std::ios::binary) << "x";
        const TProgramResult made = RunProgram({ORVELLA_TEST_DATA "/../../tools/make-update", "-s",
                                                TestKeyPair(0).SecretKeyFile, "1.5.0.17", server->BaseAddress(),
                                                release.string(), folder.string() + " server"});
        EXPECT_NE(made.ExitStatus, 0) << name;
        EXPECT_NE(made.Stderr.find("unsafe file name"), std::string::npos) << name << ": " << made.Stderr;
        EXPECT_FALSE(fs::exists(folder.string() + " server")) << name;
    }
}

TEST_F(TUpdaterTest, ListSignedInTheLegacyFormIsAccepted) {
    PublishStandardUpdate(true);
    RunUpdater();
    ASSERT_FALSE(window.Events.empty());
    EXPECT_EQ(window.Events.back(), "terminate");
}

TEST_F(TUpdaterTest, AnAnswerThatIsNotAProperDownloadMeansNoConnection) {
    const std::vector<std::string> failure = {"status:Update completed", "recovery:No internet connection!", "progress:0"};
    const struct {
        const char* name;
        std::function<void(TTestUpdateServer&)> serve;
        std::set<std::string> left;
    } cases[] = {
        {"404 with a body", [](TTestUpdateServer&) {}, {"orvella"}},
        {"chunked, no Content-Length",
         [](TTestUpdateServer& s) {
             s.ServeWith("/files/orv/version.txt", [](const httplib::Request&, httplib::Response& r) {
                 r.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                     sink.write("9.9.9.9", 7);
                     sink.done();
                     return true;
                 });
             });
         },
         {"orvella"}},
        {"Content-Length 0",
         [](TTestUpdateServer& s) {
             s.ServeWith("/files/orv/version.txt", [](const httplib::Request&, httplib::Response& r) {
                 r.set_header("Content-Length", "0");
             });
         },
         {"orvella"}},
        {"update list missing", [](TTestUpdateServer& s) { s.Serve("/files/orv/version.txt", "9.9.9.9"); },
         {"orvella", "version.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->Remove("/files/orv/version.txt");
        c.serve(*server);
        RunUpdater();
        EXPECT_EQ(window.Events, failure);
        EXPECT_EQ(FolderNames(), c.left);
        fs::remove(folder / "version.txt");
    }
    RunUpdater("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/", folder.string() + "/");
    EXPECT_EQ(window.Events, failure) << "refused connection";
    ExpectNothingInstalled();
}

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
             list.replace(list.find("run=0"), 5, "run=1");
             t.server->Serve("/files/orv/update.ini", list);
         }},
        {"file changed", [](TUpdaterTest& t) { t.server->Serve("/dl/orvella", Pattern(9999) + "x"); }},
        {"file short", [](TUpdaterTest& t) { t.server->Serve("/dl/orvella", Pattern(9000)); }},
        {"file longer", [](TUpdaterTest& t) { t.server->Serve("/dl/hook.sh", t.published[1].Bytes + "\n"); }},
        {"transfer stops short",
         [](TUpdaterTest& t) {
             t.server->ServeWith("/dl/orvella", [](const httplib::Request&, httplib::Response& r) {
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
    for (const std::string name : {"../orvella", "..", "-rf", "a&b", "$(touch pwned)", "`touch pwned`", "%COMSPEC%",
                                   "a\"b", "sub/orvella", "a|b"}) {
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
    for (const std::string main : {"files=0", "", "files=x", "files=-1"}) {
        SCOPED_TRACE(main);
        PublishList("9.9.9.9", "[main]\r\n" + main + "\r\n[file01]\r\nlocalname=orvella\r\n");
        RunUpdater();
        EXPECT_EQ(window.Events, (std::vector<std::string>{"status:Update completed", "recovery:"}));
        ExpectNothingInstalled();
    }
    EXPECT_FALSE(server->WasRequested("/dl/"));
}

TEST_F(TUpdaterTest, AFolderThatCannotBeWrittenAbandonsTheUpdate) {
    PublishStandardUpdate();
    RunUpdater(server->BaseAddress(), (folder / "missing").string() + "/");
    EXPECT_EQ(window.Events, (std::vector<std::string>{"progress:0", kNotInstalled}));
    ExpectNothingInstalled();
}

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
