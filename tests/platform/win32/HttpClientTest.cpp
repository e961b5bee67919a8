/*
 * Runs the WinINet-based HttpGet against the loopback server, whose answers are written here byte
 * for byte. Helpers build such answers with a Content-Length or in chunks, make a test body, and
 * wrap HttpGet in Fetch, which records the head, the OnHead calls, the body and the largest piece
 * delivered. The tests cover whole, chunked and redirected answers, the request headers sent, an
 * empty body, failures of several kinds, a size bound on the body, and a server that goes silent.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/HttpClient.h"
#include "platform/win32/LoopbackHttpServer.h"
#include "platform/win32/RunningUnderWine.h"

using namespace orvella;
using namespace orvella::test;

namespace {

// A fixed agent string lets the recorded request head be checked for it byte for byte.
const std::string kAgent = "Mozilla/5.0 (Windows NT 6.3; Win64; x64; Trident/7.0; rv:11.0) like Gecko";

// Byte i is (i * 131 + 7) mod 256, so byte 0 is 7 and byte 1 is 138; since 131 is odd the values
// run through all 256 before repeating, so a piece dropped, repeated or shifted shows up as a
// mismatch.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// extra must end in "\r\n", as it goes directly before the Connection header.
std::string WithLength(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

// Chunk sizes are written in hex: the 10000-byte test body becomes ten chunks of size "3e8"
// (1000), followed by the zero-size chunk that ends the body.
std::string Chunked(const std::string& body) {
    std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += 1000) {
        const std::string piece = body.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        answer += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return answer + "0\r\n\r\n";
}

struct TFetch {
    bool Complete = false;
    THttpAnswerHead Head;
    int HeadCalls = 0;
    std::string Body;
    size_t LargestPiece = 0;
};

// By default the stall timeout is 30 seconds, the receiver never stops, and bound is -1, which the
// tests use where no limit is meant. OnData returns false once the body reaches stopAfter bytes,
// which the "stopped by the receiver" case needs to end incomplete; Complete holds HttpGet's
// result.
TFetch Fetch(const std::string& address, long stallSeconds = 30, size_t stopAfter = SIZE_MAX, int64_t bound = -1) {
    TFetch fetch;
    THttpReceiver receiver;
    receiver.OnHead = [&](const THttpAnswerHead&) {
        ++fetch.HeadCalls;
        return true;
    };
    receiver.OnData = [&](const uint8_t* data, size_t count) {
        fetch.Body.append(reinterpret_cast<const char*>(data), count);
        fetch.LargestPiece = std::max(fetch.LargestPiece, count);
        return fetch.Body.size() < stopAfter;
    };
    THttpRequest request;
    request.Address = address;
    request.UserAgent = kAgent;
    request.ConnectTimeoutSeconds = 5;
    request.StallTimeoutSeconds = stallSeconds;
    request.MaxBodyBytes = bound;
    fetch.Complete = HttpGet(request, receiver, fetch.Head);
    return fetch;
}

// A header line matches either in the middle of the head, with CRLF on both sides, or as its last
// line, because the recorded head ends without the blank line; the request line itself never
// matches.
bool HasLine(const std::string& head, const std::string& line) {
    return head.find("\r\n" + line + "\r\n") != std::string::npos ||
           head.compare(head.size() - std::min(head.size(), line.size() + 2), std::string::npos, "\r\n" + line) == 0;
}

}  // namespace

TEST(WinInetClient, AnswersArriveWholeInPiecesWithTheirHead) {
    TLoopbackHttpServer server;
    const std::string big = Pattern(10000);
    server.Answer("/big", WithLength("200 OK", big));
    server.Answer("/chunked", Chunked(big));
    server.Answer("/missing", WithLength("404 Not Found", "error page"));
    server.Answer("/moved", "HTTP/1.1 302 Found\r\nLocation: " + server.Origin() +
                                "/big\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    const struct {
        const char* path;
        long status;
        int64_t length;
        std::string body;
    } cases[] = {
        {"/big", 200, 10000, big},
        {"/chunked", 200, -1, big},
        {"/missing", 404, 10, "error page"},  // the caller judges the status, not the client
        {"/moved", 200, 10000, big},
    };
    for (const auto& c : cases) {
        const TFetch fetch = Fetch(server.Origin() + c.path);
        EXPECT_TRUE(fetch.Complete) << c.path;
        EXPECT_EQ(fetch.Head.Status, c.status) << c.path;
        EXPECT_EQ(fetch.Head.ContentLength, c.length) << c.path;
        EXPECT_EQ(fetch.HeadCalls, 1) << c.path;
        EXPECT_TRUE(fetch.Body == c.body) << c.path << ": " << fetch.Body.size() << " bytes";
        EXPECT_LE(fetch.LargestPiece, kHttpReadSize) << c.path;
    }
}

TEST(WinInetClient, EveryRequestCarriesTheAgentAndAsksCachesForAFreshAnswer) {
    TLoopbackHttpServer server;
    server.Answer("/version.txt", WithLength("200 OK", "1.5.0.17"));
    ASSERT_TRUE(Fetch(server.Origin() + "/version.txt").Complete);
    // Exactly one recorded head proves a single request with no retry.
    const std::vector<std::string> heads = server.RequestHeads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET /version.txt HTTP/1.1");
    EXPECT_TRUE(HasLine(heads[0], "User-Agent: " + kAgent)) << heads[0];
    EXPECT_TRUE(HasLine(heads[0], "Cache-Control: no-cache")) << heads[0];
    EXPECT_TRUE(HasLine(heads[0], "Pragma: no-cache")) << heads[0];
}

// With Content-Length 0 the head still fills fetch.Head, but OnHead is not called at all.
TEST(WinInetClient, AnEmptyBodyReachesNoCallback) {
    TLoopbackHttpServer server;
    server.Answer("/empty", WithLength("200 OK", ""));
    const TFetch fetch = Fetch(server.Origin() + "/empty");
    EXPECT_TRUE(fetch.Complete);
    EXPECT_EQ(fetch.Head.Status, 200);
    EXPECT_EQ(fetch.Head.ContentLength, 0);
    EXPECT_EQ(fetch.HeadCalls, 0);
}

TEST(WinInetClient, FailuresAreReportedAsIncomplete) {
    TLoopbackHttpServer server;
    // /short announces 5000 bytes but sends only 1200 before the connection closes.
    server.Answer("/short", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + Pattern(1200));
    server.Answer("/big", WithLength("200 OK", Pattern(10000)));
    server.Answer("/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///C:/windows/win.ini\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
    const struct {
        const char* name;
        std::string address;
        size_t stopAfter;
    } cases[] = {
        {"cut short", server.Origin() + "/short", SIZE_MAX},
        {"stopped by the receiver", server.Origin() + "/big", 4096},
        {"nobody listening", RefusedOrigin() + "/version.txt", SIZE_MAX},
        {"file scheme", "file:///C:/windows/win.ini", SIZE_MAX},
        {"ftp scheme", "ftp://127.0.0.1/version.txt", SIZE_MAX},
        {"no scheme", "127.0.0.1/version.txt", SIZE_MAX},
    };
    for (const auto& c : cases) {
        const TFetch fetch = Fetch(c.address, 30, c.stopAfter);
        EXPECT_FALSE(fetch.Complete) << c.name;
    }
    // The refused schemes are never opened.
    EXPECT_EQ(server.RequestHeads().size(), 2u);

    // A redirect to another scheme is not followed: the answer is the
    // redirect itself or a failure, never the file.
    const TFetch redirected = Fetch(server.Origin() + "/to-file");
    EXPECT_TRUE(!redirected.Complete || redirected.Head.Status == 302) << redirected.Head.Status;
    EXPECT_EQ(redirected.Body, "");
}

TEST(WinInetClient, ABodyPastTheBoundStopsTheTransfer) {
    TLoopbackHttpServer server;
    const std::string big = Pattern(10000);
    server.Answer("/big", WithLength("200 OK", big));
    server.Answer("/chunked", Chunked(big));
    // For /big the announced length of 10000 already passes the bound 9999, so the transfer stops
    // before any body arrives and PastBound is set; a chunked answer announces nothing, so it
    // stops once received bytes pass 2500, with at most 2500 delivered.
    const struct {
        const char* path;
        int64_t bound;
        bool complete;
        size_t received;  // at most
    } cases[] = {
        {"/big", 10000, true, 10000},
        {"/big", 9999, false, 0},  // the announced length is enough
        {"/chunked", 10000, true, 10000},
        {"/chunked", 2500, false, 2500},
    };
    for (const auto& c : cases) {
        const TFetch fetch = Fetch(server.Origin() + c.path, 30, SIZE_MAX, c.bound);
        EXPECT_EQ(fetch.Complete, c.complete) << c.path << " " << c.bound;
        EXPECT_EQ(fetch.Head.PastBound, !c.complete) << c.path << " " << c.bound;
        EXPECT_LE(fetch.Body.size(), c.received) << c.path << " " << c.bound;
        if (c.complete) {
            EXPECT_TRUE(fetch.Body == big) << c.path;
        }
    }
}

TEST(WinInetClient, AServerThatGoesSilentIsGivenUp) {
    // Wine's WinINet ignores the receive timeout and would wait forever.
    if (RunningUnderWine()) GTEST_SKIP() << "wine does not implement WinINet's receive timeout";
    TLoopbackHttpServer server;
    server.Stall("/silent");
    const auto start = std::chrono::steady_clock::now();
    // A stall timeout of 1 second; the 20-second limit leaves room for a slow machine but fails a
    // client that only gives up when the server ends.
    const TFetch fetch = Fetch(server.Origin() + "/silent", 1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(fetch.Complete);
    EXPECT_LT(waited, std::chrono::seconds(20));
}
