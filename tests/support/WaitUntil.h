#pragma once
// Waits for what another thread or process makes true: looks again every
// pace until done answers true or limit has passed, so that a test waiting in
// vain fails instead of hanging. The condition is the thing the test means
// (a file named only once it is whole, a flag set last), never the time.

#include <chrono>
#include <functional>
#include <thread>

namespace orvella::test {

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10),
                      std::chrono::milliseconds pace = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pace);
    }
    return true;
}

}  // namespace orvella::test
