#pragma once
// A scan worker for the window's tests that waits at the open until the test
// lets it go, so that a test sees the window while a scan is under way.

#include <atomic>
#include <chrono>
#include <thread>

#include "recovery/RecoveryThreadUnit.h"

namespace orvella::test {

class TGatedWorker : public TRecoveryThread {
public:
    TGatedWorker(IRecoveryWindow& window, std::atomic<bool>& gate, TScanRequest request)
        : TRecoveryThread(true, window, std::move(request)), gate_(gate) {}

protected:
    uint8_t OpenVolume() override {
        while (!gate_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return TRecoveryThread::OpenVolume();
    }

private:
    std::atomic<bool>& gate_;
};

}  // namespace orvella::test
