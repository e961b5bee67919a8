// TThread::Synchronize through the native window's dispatcher: a worker's
// call runs on the thread that pumps the messages, errors come back to the
// worker, and a closed dispatcher lets a waiting worker go.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "WinTestForm.h"
#include "winapp/Win32MainThreadDispatcher.h"

using namespace orvella;
using namespace orvella::test;

TEST(Win32MainThreadDispatcher, AWorkersCallRunsOnTheMainThreadWhileTheWorkerWaits) {
    TWin32MainThreadDispatcher dispatcher;
    const DWORD mainThread = GetCurrentThreadId();
    DWORD ranOn = 0;
    std::atomic<bool> returned{false};
    std::string error;
    std::thread worker([&] {
        dispatcher.RunOnMainThread([&] { ranOn = GetCurrentThreadId(); });
        try {
            dispatcher.RunOnMainThread([] { throw std::runtime_error("from the main thread"); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(error, "from the main thread");

    // On the main thread itself a call runs at once.
    bool ranAtOnce = false;
    dispatcher.RunOnMainThread([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}

TEST(Win32MainThreadDispatcher, ClosingLetsAWaitingWorkerGoWithoutRunningItsCall) {
    TWin32MainThreadDispatcher dispatcher;
    std::atomic<bool> posted{false}, returned{false};
    bool ran = false;
    std::thread worker([&] {
        posted = true;
        dispatcher.RunOnMainThread([&] { ran = true; });
        returned = true;
    });
    // The main thread pumps nothing: the worker waits until the close.
    while (!posted) Sleep(1);
    Sleep(100);
    EXPECT_FALSE(returned);
    dispatcher.Close();
    worker.join();
    EXPECT_TRUE(returned);
    // The posted message still arrives, and finds nothing to run.
    const ULONGLONG until = GetTickCount64() + 200;
    PumpUntil([&] { return GetTickCount64() >= until; });
    EXPECT_FALSE(ran);
    // Calls after the close are dropped.
    std::thread late([&] { dispatcher.RunOnMainThread([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(ran);
}
