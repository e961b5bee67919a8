#pragma once
// Finding marker pairs (FF followed by one of two given bytes) in a buffer,
// many positions at a time. In random data FF stands every 256 bytes and
// in entropy-coded data nearly every FF is followed by 00, so a search for
// FF alone stops far too often.

#include <cstddef>
#include <cstdint>

namespace orvella {

// The first i in [from, last] with data[i] == 0xFF and data[i + 1] equal to
// second1 or second2; last + 1 when there is none. data[last + 1] must be
// readable.
size_t FindMarkerPair(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2);

// The ways FindMarkerPair runs, each with its contract, so that the tests can
// hold them against each other: sixteen positions at a time (SSE2, which
// every x86-64 processor has), and sixty-four at a time with AVX2 where the
// processor has it (FindMarkerPair takes that one then). Elsewhere both are
// one position at a time.
size_t FindMarkerPair16(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2);
size_t FindMarkerPair64(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2);
bool CanFindMarkerPair64();

}  // namespace orvella
