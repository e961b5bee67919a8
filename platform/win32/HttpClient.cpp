#include "platform/HttpClient.h"

#include <windows.h>
#include <wininet.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/win32/WideText.h"

namespace orvella {

namespace {

struct TInternetHandleCloser {
    void operator()(void* handle) const { InternetCloseHandle(static_cast<HINTERNET>(handle)); }
};
using TInternetHandle = std::unique_ptr<void, TInternetHandleCloser>;

// The request asks every cache for a fresh answer (RELOAD, PRAGMA_NOCACHE and
// the Cache-Control line), keeps nothing in the local cache, and never shows
// a dialog: this runs on a worker without a window.
constexpr DWORD kOpenUrlFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_UI;
constexpr wchar_t kNoCacheHeader[] = L"Cache-Control: no-cache\r\n";

bool IsHttpAddress(const std::wstring& address) {
    const auto startsWith = [&](const wchar_t* scheme) {
        const size_t length = wcslen(scheme);
        return address.size() > length && _wcsnicmp(address.c_str(), scheme, length) == 0;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

DWORD Milliseconds(long seconds) {
    if (seconds <= 0) return 0;
    constexpr long kMaxSeconds = 24 * 60 * 60;
    return static_cast<DWORD>(seconds > kMaxSeconds ? kMaxSeconds : seconds) * 1000;
}

void SetTimeout(HINTERNET internet, DWORD option, DWORD milliseconds) {
    if (milliseconds != 0) InternetSetOptionW(internet, option, &milliseconds, sizeof milliseconds);
}

// The address of the answer after any redirects, so that a redirect can be
// held to http and https as well.
std::wstring FinalAddress(HINTERNET request) {
    DWORD bytes = 0;
    InternetQueryOptionW(request, INTERNET_OPTION_URL, nullptr, &bytes);
    if (bytes == 0) return {};
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!InternetQueryOptionW(request, INTERNET_OPTION_URL, text.data(), &bytes)) return {};
    return std::wstring(text.data());
}

long StatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) return 0;
    return static_cast<long>(status);
}

// Read as text, so that a length past 4 GiB is reported as it is rather
// than cut to 32 bits; anything that is not a plain number counts as none.
int64_t ContentLength(HINTERNET request) {
    wchar_t text[32] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
    const std::string digits = Utf8FromWide(text, size / sizeof(wchar_t));
    int64_t length = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (error != std::errc() || end != digits.data() + digits.size() || length < 0) return -1;
    return length;
}

THttpAnswerHead ReadHead(HINTERNET request) {
    THttpAnswerHead head;
    head.Status = StatusCode(request);
    head.ContentLength = ContentLength(request);
    return head;
}

// The request's deadline, counted from the start of HttpGet. WinINet has no
// such option (and wine ignores its receive timeout), so the read loop asks
// before every read.
class TDeadline {
public:
    explicit TDeadline(long seconds)
        : limited_(seconds > 0), end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
    bool Passed() const { return limited_ && std::chrono::steady_clock::now() >= end_; }

private:
    bool limited_;
    std::chrono::steady_clock::time_point end_;
};

// Hands the body to the receiver piece by piece. False when a read failed,
// the receiver stopped, the deadline passed, the body went past the
// request's bound (announced or received), or it ended short of its
// Content-Length.
bool ReceiveBody(HINTERNET request, const THttpRequest& settings, const TDeadline& deadline,
                 const THttpReceiver& receiver, THttpAnswerHead& head) {
    const int64_t bound = settings.MaxBodyBytes;
    if (bound >= 0 && head.ContentLength > bound) {
        head.PastBound = true;
        return false;
    }
    std::vector<uint8_t> buffer(kHttpReadSize);
    bool headGiven = false;
    int64_t received = 0;
    for (;;) {
        if (deadline.Passed()) return false;
        // Never more than one byte past the bound: that byte is the proof.
        DWORD wanted = static_cast<DWORD>(buffer.size());
        if (bound >= 0 && bound - received < static_cast<int64_t>(wanted)) wanted = static_cast<DWORD>(bound - received + 1);
        DWORD count = 0;
        if (!InternetReadFile(request, buffer.data(), wanted, &count)) return false;
        if (count == 0) break;
        if (deadline.Passed()) return false;
        if (bound >= 0 && received > bound - static_cast<int64_t>(count)) {
            head.PastBound = true;
            return false;
        }
        if (!headGiven) {
            headGiven = true;
            if (receiver.OnHead && !receiver.OnHead(head)) return false;
        }
        received += count;
        if (receiver.OnData && !receiver.OnData(buffer.data(), count)) return false;
    }
    return head.ContentLength < 0 || received == head.ContentLength;
}

}  // namespace

bool HttpGet(const THttpRequest& request, const THttpReceiver& receiver, THttpAnswerHead& head) {
    const TDeadline deadline(request.DeadlineSeconds);
    head = THttpAnswerHead();
    const std::wstring address = WideFromUtf8(request.Address);
    // Another scheme (file:, ftp:) is never fetched.
    if (!IsHttpAddress(address)) return false;

    // PRECONFIG: the proxy the system is set up with.
    TInternetHandle internet(
        InternetOpenW(WideFromUtf8(request.UserAgent).c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet) return false;
    SetTimeout(internet.get(), INTERNET_OPTION_CONNECT_TIMEOUT, Milliseconds(request.ConnectTimeoutSeconds));
    SetTimeout(internet.get(), INTERNET_OPTION_SEND_TIMEOUT, Milliseconds(request.StallTimeoutSeconds));
    SetTimeout(internet.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, Milliseconds(request.StallTimeoutSeconds));

    TInternetHandle answer(InternetOpenUrlW(internet.get(), address.c_str(), kNoCacheHeader,
                                            static_cast<DWORD>(wcslen(kNoCacheHeader)), kOpenUrlFlags, 0));
    if (!answer) return false;
    head = ReadHead(answer.get());
    if (!IsHttpAddress(FinalAddress(answer.get()))) return false;
    return ReceiveBody(answer.get(), request, deadline, receiver, head);
}

}  // namespace orvella
