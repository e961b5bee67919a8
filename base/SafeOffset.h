#pragma once
// Overflow-safe arithmetic for positions and lengths taken from untrusted
// data. Every range test of the parsers goes through RangeInside, so that a
// huge offset or length can never wrap around into an accepted position.

#include <cstdint>

namespace orvella {

// a + b, or false when the sum does not fit in 64 bits.
inline bool CheckedAdd(int64_t a, int64_t b, int64_t& sum) {
    return !__builtin_add_overflow(a, b, &sum);
}

// True when [position, position + length) lies inside [0, size).
inline bool RangeInside(int64_t position, int64_t length, int64_t size) {
    return position >= 0 && length >= 0 && size >= 0 && position <= size && length <= size - position;
}

}  // namespace orvella
