#pragma once
// TThread::Synchronize for the Qt window: a call from a worker is queued onto
// the application's thread, and the worker blocks until it has run there.

#include <atomic>

#include "base/Thread.h"

namespace orvella {

class TQtMainThreadDispatcher : public IMainThreadDispatcher {
public:
    void RunOnMainThread(const std::function<void()>& fn) override;
    // From now on calls are dropped: the window they would reach is gone.
    void Close() { closed_ = true; }

private:
    std::atomic<bool> closed_{false};
};

// The process's one dispatcher, installed for TThread on the first call. It
// lives as long as the process, since workers may still call it at exit.
TQtMainThreadDispatcher& InstallQtMainThreadDispatcher();

}  // namespace orvella
