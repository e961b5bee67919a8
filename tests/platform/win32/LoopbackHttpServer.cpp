#include "platform/win32/LoopbackHttpServer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace orvella::test {

namespace {

struct TWinsock {
    TWinsock() {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~TWinsock() { WSACleanup(); }
};

// The function-local static starts Winsock on first use, once for the whole program, and its
// destructor cleans it up at exit.
void StartWinsockOnce() { static const TWinsock winsock; }

SOCKET ListenOnLoopback(int& port) {
    StartWinsockOnce();
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) throw std::runtime_error("socket failed");
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then reads back which one it chose.
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(listener, 16) != 0) {
        closesocket(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return listener;
}

// Reads until the blank line that ends a request head.
std::string ReadHead(SOCKET connection) {
    std::string head;
    char buffer[1024];
    // Reading stops at the blank line, at 64 KiB, or when the peer closes or fails; the blank line
    // and anything after it are cut off, and a head without one is returned whole.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        head.append(buffer, static_cast<size_t>(count));
    }
    return head.substr(0, head.find("\r\n\r\n"));
}

std::string PathOf(const std::string& head) {
    // The path is the text between the first two spaces, so "GET /big HTTP/1.1" gives "/big"; a
    // line with no space gives an empty path.
    const size_t start = head.find(' ');
    if (start == std::string::npos) return "";
    const size_t end = head.find(' ', start + 1);
    return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

void SendAll(SOCKET connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, so it loops; on an error it gives up without a
        // report.
        const int count = send(connection, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (count <= 0) return;
        sent += static_cast<size_t>(count);
    }
}

}  // namespace

// port_ is declared before listener_, so it is set by the time it is read.
TLoopbackHttpServer::TLoopbackHttpServer() : listener_(ListenOnLoopback(port_)) {
    thread_ = std::thread([this] { AcceptLoop(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    stopping_ = true;
    closesocket(static_cast<SOCKET>(listener_));
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const uintptr_t connection : open_) closesocket(static_cast<SOCKET>(connection));
        open_.clear();
    }
    thread_.join();
}

std::string TLoopbackHttpServer::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TLoopbackHttpServer::Answer(const std::string& path, const std::string& rawAnswer) {
    std::lock_guard<std::mutex> guard(lock_);
    answers_[path] = rawAnswer;
}

void TLoopbackHttpServer::Stall(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    stalls_[path] = true;
}

std::vector<std::string> TLoopbackHttpServer::RequestHeads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return heads_;
}

// One connection at a time is all the client under test opens.
void TLoopbackHttpServer::AcceptLoop() {
    while (!stopping_) {
        const SOCKET connection = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (connection == INVALID_SOCKET) return;
        Serve(connection);
    }
}

void TLoopbackHttpServer::Serve(uintptr_t connection) {
    const SOCKET socket = static_cast<SOCKET>(connection);
    const std::string head = ReadHead(socket);
    const std::string path = PathOf(head);
    std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found";
    {
        std::lock_guard<std::mutex> guard(lock_);
        heads_.push_back(head);
        // A stalled connection is kept in open_ and nothing is sent on it.
        if (stalls_.count(path) != 0) {
            // Closed when the server ends, which is what ends the client's wait
            // if its own timeout did not.
            open_.push_back(connection);
            return;
        }
        const auto found = answers_.find(path);
        if (found != answers_.end()) answer = found->second;
    }
    SendAll(socket, answer);
    // Half-closing marks the end of the answer, which a Connection: close answer and a body cut
    // short both rely on.
    shutdown(socket, SD_SEND);
    // Let the client read everything before the connection goes, but do not
    // wait on a client that keeps it open.
    const DWORD drainMilliseconds = 2000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&drainMilliseconds),
               sizeof drainMilliseconds);
    char drain[256];
    while (recv(socket, drain, sizeof drain, 0) > 0) {
    }
    closesocket(socket);
}

// Binding and closing at once leaves a port that was free a moment ago, so a connection to it is
// refused as long as nothing else takes it in the meantime.
std::string RefusedOrigin() {
    int port = 0;
    const SOCKET listener = ListenOnLoopback(port);
    closesocket(listener);
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace orvella::test
