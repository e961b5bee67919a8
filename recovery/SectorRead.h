#pragma once
// Reads at any offset and of any length from a device that takes whole
// sectors only (a raw drive on Windows refuses anything else): the sectors
// around the bytes asked for are read, and those bytes copied out.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/RawDevice.h"

namespace orvella {

// Answers the bytes delivered into buffer (fewer at the end of the volume),
// or -1 with the system's error. scratch holds the sectors between calls, so
// that a caller reading again and again does not allocate each time.
int64_t ReadAnywhere(IRawDevice& device, uint64_t offset, uint8_t* buffer, size_t length,
                     std::vector<uint8_t>& scratch, int& error);

}  // namespace orvella
