/*
 * Runs a worker's function on the main thread and blocks the worker until it has run there.
 * RunOnMainThread posts the address of a TCall held on the worker's stack to a message-only
 * window. WindowProc passes it to Run, which runs it only if it is still in pending_, then stores
 * any exception, marks it done and wakes the waiters. Close marks every pending call done and
 * empties the list under the same lock, so a call is claimed by exactly one of Run or Close, and
 * later calls return at once without running.
 */
#include "winapp/Win32MainThreadDispatcher.h"

#include <algorithm>

namespace orvella {

namespace {

// The message whose lParam carries a TCall pointer; WM_APP + 1 lies in the range kept for the
// program's own messages.
constexpr UINT kRunCall = WM_APP + 1;
constexpr const wchar_t* kClassName = L"OrvellaMainThreadCalls";

}  // namespace

TWin32MainThreadDispatcher::TWin32MainThreadDispatcher() : mainThread_(GetCurrentThreadId()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    // HWND_MESSAGE makes a window that is never shown and only receives messages, on the thread
    // that made it, which is the main thread.
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    // WindowProc reads this pointer back to reach the dispatcher.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TWin32MainThreadDispatcher::~TWin32MainThreadDispatcher() {
    Close();
    if (window_ != nullptr) DestroyWindow(window_);
}

void TWin32MainThreadDispatcher::RunOnMainThread(const std::function<void()>& fn) {
    // On the main thread a posted call would wait for the very loop this thread is running, so the
    // function is run directly.
    if (GetCurrentThreadId() == mainThread_) {
        fn();
        return;
    }
    // The TCall lives in this stack frame; the wait below keeps it alive until Run or Close has
    // set Done under the lock.
    TCall call;
    call.Fn = &fn;
    std::unique_lock<std::mutex> guard(lock_);
    if (closed_) return;
    pending_.push_back(&call);
    // If posting fails, the call is taken off the list again and the worker returns without the
    // function having run.
    if (!PostMessageW(window_, kRunCall, 0, reinterpret_cast<LPARAM>(&call))) {
        pending_.erase(std::find(pending_.begin(), pending_.end(), &call));
        return;
    }
    finished_.wait(guard, [&] { return call.Done; });
    // An exception thrown on the main thread is raised again on the worker.
    if (call.Error) std::rethrow_exception(call.Error);
}

void TWin32MainThreadDispatcher::Run(TCall* call) {
    {
        // A call that Close let go already belongs to nobody.
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = std::find(pending_.begin(), pending_.end(), call);
        if (found == pending_.end()) return;
        pending_.erase(found);
    }
    std::exception_ptr error;
    try {
        (*call->Fn)();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> guard(lock_);
    call->Error = error;
    call->Done = true;
    finished_.notify_all();
}

void TWin32MainThreadDispatcher::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    for (TCall* call : pending_) call->Done = true;
    pending_.clear();
    finished_.notify_all();
}

LRESULT CALLBACK TWin32MainThreadDispatcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunCall) {
        auto* self = reinterpret_cast<TWin32MainThreadDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr) self->Run(reinterpret_cast<TCall*>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TWin32MainThreadDispatcher& InstallWin32MainThreadDispatcher() {
    static auto* dispatcher = new TWin32MainThreadDispatcher;  // never freed, see the header
    TThread::SetMainThreadDispatcher(dispatcher);
    return *dispatcher;
}

}  // namespace orvella
