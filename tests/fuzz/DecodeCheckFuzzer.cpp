// Decodes arbitrary bytes as a carved picture. Beyond not crashing, the
// answer has to hold together: a break never lies past the bytes given, a
// complete picture has decoded all its rows, and a refused or undecodable one
// claims no break. Small limits keep each input quick; the limits' own
// arithmetic is what huge claimed frames exercise.
#include <cstddef>
#include <cstdint>

#include "recovery/DecodeCheck.h"

using namespace orvella;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TDecodeLimits limits{.MaxScaledBytes = 1u << 20, .MaxDimension = 65500, .MaxMemory = 16u << 20, .MaxScans = 40};
    const TDecodeCheck c = CheckPictureDecodes(data, size, limits);
    if (c.BreakOffset > size) __builtin_trap();
    switch (c.Result) {
    case TDecodeResult::drComplete:
        if (c.BreakMcuRow != c.McuRows || c.McuRows == 0 || c.Width == 0 || c.Height == 0) __builtin_trap();
        break;
    case TDecodeResult::drDamaged:
        if (c.BreakMcuRow > c.McuRows || c.Reason.empty()) __builtin_trap();
        break;
    case TDecodeResult::drNotDecodable:
        if (c.BreakOffset != 0 || c.Reason.empty()) __builtin_trap();
        break;
    }
    return 0;
}
