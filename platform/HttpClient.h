#pragma once
// Fetching one address over HTTP(S) for the updater.
//
// No cache is used on either side: the request asks every cache on the way
// for a fresh answer, and nothing is kept on this side. Proxies are the
// system's: on POSIX the environment (http_proxy, https_proxy, no_proxy), as
// the system's tools read it; on Windows the Internet settings. Only http and
// https are followed, redirects included.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace orvella {

struct THttpRequest {
    std::string Address;
    std::string UserAgent;
    // A start without network must not leave the status hanging for long.
    long ConnectTimeoutSeconds = 5;
    // A transfer that delivers nothing for this long is given up.
    long StallTimeoutSeconds = 30;
    // The whole transfer, from the connection to the body's last byte, is
    // given up after this long, however steadily bytes come in; 0: no
    // deadline. Without it a server that trickles its answer decides when
    // the transfer ends.
    long DeadlineSeconds = 60;
    // The most the body may hold; -1: no bound. An answer that announces a
    // longer body is given up before its body, and the transfer stops as
    // soon as a byte beyond the bound arrives, which never reaches the
    // receiver.
    int64_t MaxBodyBytes = -1;
};

struct THttpAnswerHead {
    long Status = 0;             // the final answer's status, after redirects
    int64_t ContentLength = -1;  // -1 when the answer carries none (chunked, for one)
    bool PastBound = false;      // the body, announced or received, went past MaxBodyBytes
};

// The body comes in pieces of at most this many bytes.
constexpr size_t kHttpReadSize = 4096;

struct THttpReceiver {
    // Called once, before the first byte of the body; false stops the transfer.
    std::function<bool(const THttpAnswerHead&)> OnHead;
    // Called for every piece of the body; false stops the transfer.
    std::function<bool(const uint8_t* data, size_t count)> OnData;
};

// Fetches request.Address. Answers true when the transfer ran to its end
// without an error, a stop by the receiver, the deadline or the bound. An answer with an empty body
// reaches neither callback; its head is given back through head.
bool HttpGet(const THttpRequest& request, const THttpReceiver& receiver, THttpAnswerHead& head);

}  // namespace orvella
