#include "base/Thread.h"

#include <mutex>

namespace orvella {

namespace {
std::atomic<IMainThreadDispatcher*> g_dispatcher{nullptr};
std::mutex g_inlineLock;
}  // namespace

TThread::TThread(bool createSuspended) {
    if (!createSuspended) Start();
}

TThread::~TThread() {
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void TThread::Start() {
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
    // The last touch of this object by Start: from here on a worker that
    // frees itself may do so.
    threadStored_.store(true, std::memory_order_release);
}

void TThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        fatalException_ = std::current_exception();
    }
    if (OnTerminate) Synchronize(OnTerminate);
    if (FreeOnTerminate) {
        // A worker can be done before Start has stored its thread: detaching
        // then would meet no thread, and freeing would pull the object from
        // under Start. The wait is as short as that one store.
        while (!threadStored_.load(std::memory_order_acquire)) std::this_thread::yield();
        thread_.detach();
        delete this;
    }
}

void TThread::SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher) { g_dispatcher.store(dispatcher); }

void TThread::Synchronize(const std::function<void()>& fn) {
    if (IMainThreadDispatcher* dispatcher = g_dispatcher.load()) {
        dispatcher->RunOnMainThread(fn);
        return;
    }
    std::lock_guard<std::mutex> lock(g_inlineLock);
    fn();
}

}  // namespace orvella
