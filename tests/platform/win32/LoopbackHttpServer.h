#pragma once
// A small HTTP server on 127.0.0.1 inside the Windows test program: the
// WinINet client is tested against real sockets, and each answer is written
// byte for byte by the test, so that it can be anything a server might send
// (chunked, cut short, a redirect, nothing at all).

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::test {

class TLoopbackHttpServer {
public:
    TLoopbackHttpServer();
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string Origin() const;

    // The whole answer (status line, headers, body) sent for a GET of path.
    // A path without an answer gets a 404 with a Content-Length.
    void Answer(const std::string& path, const std::string& rawAnswer);
    // For path, read the request and then send nothing and keep the
    // connection open until the server ends.
    void Stall(const std::string& path);

    // The head of every request received (request line and header lines).
    std::vector<std::string> RequestHeads() const;

private:
    void AcceptLoop();
    void Serve(uintptr_t connection);

    int port_ = 0;
    uintptr_t listener_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, bool> stalls_;
    std::vector<std::string> heads_;
    std::vector<uintptr_t> open_;
    std::thread thread_;
};

// A loopback address that nobody listens on.
std::string RefusedOrigin();

}  // namespace orvella::test
