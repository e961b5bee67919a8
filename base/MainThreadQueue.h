#pragma once
// A main-thread dispatcher for front ends without an event loop of their own:
// workers post calls and wait; the main thread runs them in RunPending.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "base/Thread.h"

namespace orvella {

class TMainThreadQueue : public IMainThreadDispatcher {
public:
    void RunOnMainThread(const std::function<void()>& fn) override;
    // Runs every call posted so far; waits up to timeout for the first one.
    // Answers whether anything ran.
    bool RunPending(std::chrono::milliseconds timeout);

private:
    struct TCall {
        const std::function<void()>* fn = nullptr;
        bool done = false;
        std::exception_ptr error;
    };
    std::mutex lock_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<TCall*> calls_;
};

}  // namespace orvella
