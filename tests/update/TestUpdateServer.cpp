/*
 * Runs an httplib server on a loopback ephemeral port in a background thread. Every GET goes to
 * Answer, which under the mutex logs the path and three headers and copies the handler for that
 * exact path, then calls it outside the lock so a slow handler blocks neither route changes nor
 * log reads; unknown paths get 404. RefusedPort finds a loopback port with no listener.
 */
#include "TestUpdateServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orvella::test {

TTestUpdateServer::TTestUpdateServer() {
    // ".*" sends every path to Answer, so routing is by exact match in routes_, not by httplib's
    // patterns.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) { Answer(request, response); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
    // The socket listens from here on; connections wait until the loop accepts them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

TTestUpdateServer::~TTestUpdateServer() {
    server_.stop();
    // stop makes listen_after_bind return, so the join ends.
    thread_.join();
}

std::string TTestUpdateServer::BaseAddress() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void TTestUpdateServer::Serve(const std::string& path, const std::string& bytes) {
    // bytes is captured by value, so the caller's string need not outlive the route.
    ServeWith(path, [bytes](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "application/octet-stream");
    });
}

void TTestUpdateServer::ServeWith(const std::string& path, THandler handler) {
    std::lock_guard<std::mutex> guard(lock_);
    routes_[path] = std::move(handler);
}

void TTestUpdateServer::Remove(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    routes_.erase(path);
}

std::vector<TRecordedRequest> TTestUpdateServer::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool TTestUpdateServer::WasRequested(const std::string& pathPrefix) const {
    for (const TRecordedRequest& request : Requests())
        if (request.Path.compare(0, pathPrefix.size(), pathPrefix) == 0) return true;
    return false;
}

void TTestUpdateServer::Answer(const httplib::Request& request, httplib::Response& response) {
    THandler handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back({request.path, request.get_header_value("User-Agent"),
                             request.get_header_value("Cache-Control"), request.get_header_value("Pragma")});
        const auto route = routes_.find(request.path);
        // A copy, so a Remove or replacement during the call cannot destroy the running handler.
        if (route != routes_.end()) handler = route->second;
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("<html><body>Not found</body></html>", "text/html");
    }
}

int RefusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot find a free port");
    close(fd);  // bound but never listening, and now closed: connections are refused
    return ntohs(address.sin_port);
}

}  // namespace orvella::test
