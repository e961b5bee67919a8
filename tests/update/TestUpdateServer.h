#pragma once
// A real HTTP server on 127.0.0.1 (an ephemeral port) for the updater's
// tests: it serves the files it was given and records every request.

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvella::test {

struct TRecordedRequest {
    std::string Path;
    std::string UserAgent;
    std::string CacheControl;
    std::string Pragma;
};

class TTestUpdateServer {
public:
    using THandler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TTestUpdateServer();
    ~TTestUpdateServer();

    // "http://127.0.0.1:<port>/"
    std::string BaseAddress() const;

    // Serves bytes at path with a Content-Length.
    void Serve(const std::string& path, const std::string& bytes);
    // Answers path with a handler of its own.
    void ServeWith(const std::string& path, THandler handler);
    void Remove(const std::string& path);

    std::vector<TRecordedRequest> Requests() const;
    bool WasRequested(const std::string& pathPrefix) const;

private:
    void Answer(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex lock_;
    std::map<std::string, THandler> routes_;
    std::vector<TRecordedRequest> requests_;
};

// A loopback port that nobody listens on: connecting to it is refused at once.
int RefusedPort();

}  // namespace orvella::test
