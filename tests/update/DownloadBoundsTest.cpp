// The bounds of every download: a size past which the transfer stops, and a
// deadline that holds however steadily a server trickles its answer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "TestUpdateServer.h"
#include "platform/HttpClient.h"
#include "update/UpdaterThreadUnit.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// A window that ignores every report and never has a scan running.
class TQuietWindow : public IUpdateWindow {
public:
    void UpdateStatus(const std::string&) override {}
    void UpdateRecoveryStatus(const std::string&) override {}
    void SetUpdateProgress(int) override {}
    void TerminateApp() override {}
    bool ScanRunning() override { return false; }
};

// One byte every 100 ms of a body announced as 600 bytes: a minute in all,
// and never slow enough for the stall timeout.
void ServeTrickle(TTestUpdateServer& server, const std::string& path) {
    // Each call waits 100 ms and writes one byte of the 600 announced.
    server.ServeWith(path, [](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(600, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("x", 1);
        });
    });
}

struct DownloadBounds : ::testing::Test {
    void SetUp() override {
        // Requests to the local test server must not go through a proxy from the environment.
        setenv("no_proxy", "127.0.0.1", 1);
        // The process id keeps parallel test binaries from sharing the file.
        file = fs::temp_directory_path() / ("orvella_download_" + std::to_string(getpid()));
        fs::remove(file);
    }
    void TearDown() override { fs::remove(file); }

    TTestUpdateServer server;
    TQuietWindow window;
    fs::path file;
};

}  // namespace

TEST_F(DownloadBounds, EachOutcomeOfADownload) {
    server.Serve("/hundred", std::string(100, 'a'));
    server.ServeWith("/error", [](const httplib::Request&, httplib::Response& r) {
        r.status = 503;
        r.set_content("try later", "text/plain");
    });
    ServeTrickle(server, "/trickle");
    const struct {
        const char* path;
        uint64_t bound;
        long deadline;
        TDownloadOutcome outcome;
    } cases[] = {
        {"/hundred", 100, 60, TDownloadOutcome::doComplete},
        {"/hundred", 99, 60, TDownloadOutcome::doTooLarge},
        {"/missing", 100, 60, TDownloadOutcome::doRefused},
        {"/error", 100, 60, TDownloadOutcome::doRefused},
        {"/trickle", 1000, 1, TDownloadOutcome::doFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " bound " + std::to_string(c.bound));
        TUpdaterThread updater(true, window);
        const auto start = std::chrono::steady_clock::now();
        // The path's leading slash is dropped, since it is appended directly to the base address.
        EXPECT_EQ(updater.DownloadFile(server.BaseAddress() + std::string(c.path).substr(1), file.string(), c.bound, c.deadline),
                  c.outcome);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "the trickle takes a minute";
        // Only a complete download leaves the file behind.
        EXPECT_EQ(fs::exists(file), c.outcome == TDownloadOutcome::doComplete);
        fs::remove(file);
    }
}

TEST_F(DownloadBounds, ABodyWithoutALengthStopsAtTheBound) {
    server.ServeWith("/chunked", [](const httplib::Request&, httplib::Response& r) {
        // Sends 1000-byte pieces without an announced length until 100000 bytes, then ends the
        // body.
        r.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            const std::string piece(1000, 'c');
            if (offset >= 100000) {
                sink.done();
                return true;
            }
            return sink.write(piece.data(), piece.size());
        });
    });
    // 2500 ends in the middle of the third piece; 100000 fits the body exactly.
    for (const int64_t bound : {int64_t(2500), int64_t(100000)}) {
        SCOPED_TRACE(bound);
        size_t received = 0;
        THttpReceiver receiver;
        receiver.OnData = [&](const uint8_t*, size_t count) {
            received += count;
            return true;
        };
        THttpRequest request;
        request.Address = server.BaseAddress() + "chunked";
        request.MaxBodyBytes = bound;
        THttpAnswerHead head;
        // Passing the bound makes HttpGet answer false and set PastBound.
        EXPECT_EQ(HttpGet(request, receiver, head), bound == 100000);
        EXPECT_EQ(head.PastBound, bound != 100000);
        EXPECT_LE(received, static_cast<size_t>(bound)) << "no byte past the bound reaches the receiver";
        // At least the first whole piece arrives before the bound cuts the body off.
        EXPECT_GE(received, bound == 100000 ? 100000u : 1000u);
    }
}
