#pragma once
// Tells when the machine's drives may have changed: a card put in or taken
// out, a disk image attached to a loop device or let go. It says only that
// something changed; the caller reads the drive table again.

#include <functional>
#include <memory>

namespace orvella {

class TDeviceWatch {
public:
    // changed runs on the watch's own thread, once for a burst of events
    // that come close together.
    explicit TDeviceWatch(std::function<void()> changed);
    // Stops the watch; changed is not called again once it returns.
    ~TDeviceWatch();
    TDeviceWatch(const TDeviceWatch&) = delete;
    TDeviceWatch& operator=(const TDeviceWatch&) = delete;

    // Whether this system lets the watch follow the devices by itself. Where
    // it does not (Windows), the window's own device messages do the work.
    bool Active() const;

    struct TState;

private:
    std::unique_ptr<TState> state_;
};

}  // namespace orvella
