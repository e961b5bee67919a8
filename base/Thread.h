#pragma once
// TThread: a worker with a synchronous call into the main thread.
//
// The main thread is reached through a dispatcher that the front end installs
// (the window: a blocking queued call; the command line: a queue that its main
// loop drains). Synchronize(fn) hands fn to the dispatcher and waits until it
// has run there. Without a dispatcher fn runs at once on the calling thread,
// under one lock, which is what unit tests of workers want.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace orvella {

class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    // Runs fn on the main thread; returns when it has run.
    virtual void RunOnMainThread(const std::function<void()>& fn) = 0;
};

class TThread {
public:
    // A suspended thread waits for Start; otherwise it starts at once.
    explicit TThread(bool createSuspended);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // Asks the worker to end; Execute decides when it looks at Terminated().
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Waits until Execute has returned. Not allowed with FreeOnTerminate.
    void WaitFor();

    // The object deletes itself once Execute has returned and OnTerminate has run.
    bool FreeOnTerminate = false;
    // Runs on the main thread after Execute, as the worker's last act.
    std::function<void()> OnTerminate;

    // The exception that left Execute, if any (kept, never shown).
    std::exception_ptr FatalException() const { return fatalException_; }

    static void SetMainThreadDispatcher(IMainThreadDispatcher* dispatcher);
    static void Synchronize(const std::function<void()>& fn);

protected:
    virtual void Execute() = 0;

private:
    void Run();
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::exception_ptr fatalException_;
    bool started_ = false;
    std::atomic<bool> threadStored_{false};
};

}  // namespace orvella
