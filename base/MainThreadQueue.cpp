/*
 * Each worker pushes a pointer to a call record kept in its own stack frame and sleeps on
 * finished_. The main thread pops the record, runs the call outside the lock, marks it done and
 * wakes the workers. An exception the call throws travels back through the record.
 */
#include "base/MainThreadQueue.h"

namespace orvella {

TMainThreadQueue::~TMainThreadQueue() {
    std::unique_lock<std::mutex> lock(lock_);
    left_.wait(lock, [&] { return leaving_ == 0; });
}

void TMainThreadQueue::RunOnMainThread(const std::function<void()>& fn) {
    TCall call;
    call.fn = &fn;
    std::unique_lock<std::mutex> lock(lock_);
    calls_.push_back(&call);
    posted_.notify_one();
    finished_.wait(lock, [&] { return call.done; });
    // The worker leaves leaving_ only after it has seen done under the lock, so the destructor's
    // wait ends once no woken worker still needs the lock.
    if (--leaving_ == 0) left_.notify_all();
    lock.unlock();
    if (call.error) std::rethrow_exception(call.error);
}

bool TMainThreadQueue::RunPending(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(lock_);
    if (!posted_.wait_for(lock, timeout, [&] { return !calls_.empty(); })) return false;
    while (!calls_.empty()) {
        TCall* call = calls_.front();
        calls_.pop_front();
        lock.unlock();
        try {
            (*call->fn)();  // the worker waits, so its call frame stays alive
        } catch (...) {
            call->error = std::current_exception();
        }
        lock.lock();
        call->done = true;
        ++leaving_;
        finished_.notify_all();
    }
    return true;
}

}  // namespace orvella
