#pragma once
// TThread::Synchronize for the native window: a worker's call is posted to a
// message-only window of the main thread, and the worker waits until the
// main thread's message loop (or a modal one, such as a message box) has run it.

#include <windows.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "base/Thread.h"

namespace orvella {

class TWin32MainThreadDispatcher : public IMainThreadDispatcher {
public:
    // Made on the main thread, whose calls then run at once.
    TWin32MainThreadDispatcher();
    ~TWin32MainThreadDispatcher() override;
    void RunOnMainThread(const std::function<void()>& fn) override;
    // From now on calls are dropped, and calls still waiting are let go:
    // the window they would reach is gone and no loop runs them any more.
    void Close();

private:
    struct TCall {
        const std::function<void()>* Fn = nullptr;
        bool Done = false;
        std::exception_ptr Error;
    };
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Run(TCall* call);

    HWND window_ = nullptr;
    DWORD mainThread_ = 0;
    std::mutex lock_;
    std::condition_variable finished_;
    std::vector<TCall*> pending_;
    bool closed_ = false;
};

// The process's one dispatcher, made and installed for TThread on the first
// call (on the main thread). It lives as long as the process, since workers
// may still call it at exit.
TWin32MainThreadDispatcher& InstallWin32MainThreadDispatcher();

}  // namespace orvella
