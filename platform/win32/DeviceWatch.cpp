#include "platform/DeviceWatch.h"

namespace orvella {

// Windows tells a top-level window of drives coming and going
// (WM_DEVICECHANGE); the form passes that on, so there is nothing to watch here.
struct TDeviceWatch::TState {};

TDeviceWatch::TDeviceWatch(std::function<void()>) : state_(std::make_unique<TState>()) {}

TDeviceWatch::~TDeviceWatch() = default;

bool TDeviceWatch::Active() const { return false; }

}  // namespace orvella
