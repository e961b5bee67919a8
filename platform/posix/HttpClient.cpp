#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace orvella {

namespace {

struct TTransfer {
    CURL* Handle = nullptr;
    const THttpRequest* Request = nullptr;
    const THttpReceiver* Receiver = nullptr;
    THttpAnswerHead Head;
    bool HeadSeen = false;
    int64_t Received = 0;
    bool PastBound = false;
};

THttpAnswerHead ReadHead(CURL* handle) {
    THttpAnswerHead head;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.Status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) head.ContentLength = length;
    return head;
}

// curl hands the body over here; the first piece is also the moment the
// head of the final answer (after redirects) is complete.
size_t ReceiveBody(char* data, size_t size, size_t count, void* context) {
    auto& transfer = *static_cast<TTransfer*>(context);
    const size_t bytes = size * count;
    if (!transfer.HeadSeen) {
        transfer.HeadSeen = true;
        transfer.Head = ReadHead(transfer.Handle);
        if (transfer.Receiver->OnHead && !transfer.Receiver->OnHead(transfer.Head)) return CURL_WRITEFUNC_ERROR;
    }
    // The bound also holds for a body that announced no length (chunked).
    const int64_t bound = transfer.Request->MaxBodyBytes;
    if (bound >= 0 && (bytes > static_cast<uint64_t>(bound) || transfer.Received > bound - static_cast<int64_t>(bytes))) {
        transfer.PastBound = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.Received += static_cast<int64_t>(bytes);
    if (transfer.Receiver->OnData &&
        !transfer.Receiver->OnData(reinterpret_cast<const uint8_t*>(data), bytes))
        return CURL_WRITEFUNC_ERROR;
    return bytes;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool HttpGet(const THttpRequest& request, const THttpReceiver& receiver, THttpAnswerHead& head) {
    InitialiseCurlOnce();
    std::unique_ptr<CURL, TCurlDeleter> handle(curl_easy_init());
    if (!handle) return false;
    CURL* h = handle.get();

    // Every cache on the way must ask the server again.
    std::unique_ptr<curl_slist, TSlistDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    if (!headers || curl_slist_append(headers.get(), "Pragma: no-cache") == nullptr) return false;

    TTransfer transfer;
    transfer.Handle = h;
    transfer.Request = &request;
    transfer.Receiver = &receiver;

    curl_easy_setopt(h, CURLOPT_URL, request.Address.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Another scheme in a list or a redirect (file:, ftp:, ...) is never followed.
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK)
        return false;
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.ConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.StallTimeoutSeconds);
    if (request.DeadlineSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, request.DeadlineSeconds);
    // An announced length beyond the bound ends the transfer before its body.
    if (request.MaxBodyBytes >= 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxBodyBytes));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // a worker thread must not get SIGALRM
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kHttpReadSize));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ReceiveBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(h);
    head = transfer.HeadSeen ? transfer.Head : ReadHead(h);
    head.PastBound = transfer.PastBound || result == CURLE_FILESIZE_EXCEEDED;
    return result == CURLE_OK;
}

}  // namespace orvella
