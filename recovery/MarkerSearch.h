#pragma once
// Finding marker pairs (FF followed by one of two given bytes) in a buffer,
// sixteen positions at a time. In random data FF stands every 256 bytes and
// in entropy-coded data nearly every FF is followed by 00, so a search for
// FF alone stops far too often.

#include <cstddef>
#include <cstdint>

namespace orvella {

// The first i in [from, last] with data[i] == 0xFF and data[i + 1] equal to
// second1 or second2; last + 1 when there is none. data[last + 1] must be
// readable.
size_t FindMarkerPair(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2);

}  // namespace orvella
