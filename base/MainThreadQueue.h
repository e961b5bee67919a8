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
    // Waits for the workers whose calls have run to leave RunOnMainThread:
    // a worker woken by its call's end still needs the queue's lock, so the
    // queue can be destroyed as soon as the last call it ran has returned.
    ~TMainThreadQueue() override;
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
    std::condition_variable left_;
    std::deque<TCall*> calls_;
    int leaving_ = 0;  // workers whose call has run, not yet out of RunOnMainThread
};

}  // namespace orvella
