/*
 * Tests TThread's hand-off to a main thread. A TMainThreadQueue is installed as the dispatcher,
 * workers call Synchronize, and the test thread drains the queue with RunPending until the work is
 * done. Each test that installs a dispatcher removes it again before it ends. The two worker
 * classes record their calls and their destruction in variables owned by the test, so workers that
 * free themselves can still be observed after they are gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/MainThreadQueue.h"
#include "base/Thread.h"
#include "support/WaitUntil.h"

using namespace orvella;
using orvella::test::WaitUntil;

namespace {
class TCountingThread : public TThread {
public:
    TCountingThread(std::atomic<int>& mainThreadCalls, std::thread::id& ranOn, std::atomic<bool>& freed)
        : TThread(true), calls_(mainThreadCalls), ranOn_(ranOn), freed_(freed) {}
    // Sets the flag the test polls, because with FreeOnTerminate the object is deleted where the
    // test cannot see it.
    ~TCountingThread() override { freed_ = true; }

protected:
    void Execute() override {
        for (int i = 0; i < 3; ++i)
            Synchronize([this] {
                ranOn_ = std::this_thread::get_id();
                ++calls_;
            });
    }

private:
    // These are references and not copies: the worker deletes itself, so its results must live in
    // the test's frame.
    std::atomic<int>& calls_;
    std::thread::id& ranOn_;
    std::atomic<bool>& freed_;
};
}  // namespace

TEST(Thread, SynchronizeRunsOnTheDrainingThreadAndTheWorkerFreesItself) {
    TMainThreadQueue queue;
    TThread::SetMainThreadDispatcher(&queue);
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    std::atomic<bool> freed{false};
    bool terminated = false;

    auto* worker = new TCountingThread(calls, ranOn, freed);
    worker->FreeOnTerminate = true;
    worker->OnTerminate = [&] { terminated = true; };
    worker->Start();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!terminated && std::chrono::steady_clock::now() < deadline) queue.RunPending(std::chrono::milliseconds(50));
    // The dispatcher is reset so that no later code dispatches to this stack-allocated queue after
    // it is destroyed.
    TThread::SetMainThreadDispatcher(nullptr);

    EXPECT_TRUE(terminated);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The worker frees itself on its own thread, after the end was reported here.
    EXPECT_TRUE(WaitUntil([&] { return freed.load(); }));
}

TEST(Thread, AnExceptionInSynchronizedCodeReachesTheWorker) {
    TMainThreadQueue queue;
    TThread::SetMainThreadDispatcher(&queue);
    bool caught = false;
    std::thread worker([&] {
        try {
            // The static Synchronize is called from a plain std::thread and not from a TThread.
            TThread::Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    // The loop spins until RunPending returns true, and the exception thrown by the queued call
    // must come back to the worker instead of escaping here.
    while (!queue.RunPending(std::chrono::milliseconds(50))) {
    }
    worker.join();
    TThread::SetMainThreadDispatcher(nullptr);
    EXPECT_TRUE(caught);
}

namespace {
class TInstantThread : public TThread {
public:
    explicit TInstantThread(std::atomic<int>& freed) : TThread(true), freed_(freed) {}
    ~TInstantThread() override { ++freed_; }

protected:
    void Execute() override {}

private:
    std::atomic<int>& freed_;
};
}  // namespace

// A worker that is done before Start has even stored its thread must still
// free itself cleanly, not detach a thread that is not there yet (which
// aborts the program) or free itself under Start's feet.
TEST(Thread, AWorkerThatEndsAtOnceFreesItselfOnlyOnceStartIsDone) {
    std::atomic<int> freed{0};
    // Many workers that end at once make the race between Start and the thread's end likely to
    // show.
    constexpr int kWorkers = 3000;
    for (int i = 0; i < kWorkers; ++i) {
        auto* worker = new TInstantThread(freed);
        worker->FreeOnTerminate = true;
        worker->Start();
    }
    // The result of WaitUntil is ignored here; the EXPECT_EQ that follows checks that every worker
    // was freed exactly once and no more.
    WaitUntil([&] { return freed.load() >= kWorkers; });
    EXPECT_EQ(freed.load(), kWorkers);
}
