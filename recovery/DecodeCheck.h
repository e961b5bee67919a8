#pragma once
// Does a carved picture decode, and if not, where does its data break? The
// answer lets pictures stored in pieces be put back together and cut-off
// pictures be kept apart: the break offset is where the next piece has to
// continue. The check decodes with libjpeg-turbo at 1/8 scale and stops at the
// first sign of corrupt data; its memory and time are bounded by the limits
// below, whatever the picture's header claims.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvella {

enum class TDecodeResult {
    drComplete,       // every MCU row decoded, up to the end-of-image marker, without a fault
    drDamaged,        // the data breaks at BreakOffset (MCU row BreakMcuRow)
    drNotDecodable    // no usable frame (header, tables), or refused by a limit
};

struct TDecodeLimits {
    // width * height * components of the picture at 1/8 scale: what the
    // check's own rows and the decoder's row buffers grow with.
    uint64_t MaxScaledBytes = 64ull << 20;
    // Largest width or height accepted at all.
    uint32_t MaxDimension = 65500;
    // The decoder's whole memory (libjpeg's max_memory_to_use); a picture in
    // several scans keeps every coefficient of the frame, 128 bytes a block.
    uint64_t MaxMemory = 256ull << 20;
    // Scans beyond this stop the check: each scan may walk every block of the
    // frame however few bytes it holds, so their number bounds the time.
    uint32_t MaxScans = 100;
};

struct TDecodeCheck {
    TDecodeResult Result = TDecodeResult::drNotDecodable;
    // The byte of the picture where the decoder found the fault: the number of
    // bytes it had taken in when it did. Exact where the data ends (a cut).
    // Otherwise the damage began before it: at least a byte, at most
    // kBreakOffsetLag bytes before when the first corrupt bytes were invalid
    // at once (a marker in the middle of the data), and often far before,
    // since corrupt bits mostly decode as valid codes until a restart marker
    // or the end marker is not where the decoded rows put it. With restart
    // markers that is within the next interval; without, usually at the end
    // of the data. Never past the picture's size. For a complete picture: the byte just
    // past its end-of-image marker.
    uint64_t BreakOffset = 0;
    // The MCU row being decoded when the data broke (0-based; in a picture of
    // several scans, the row of the scan being read); McuRows when complete.
    uint32_t BreakMcuRow = 0;
    uint32_t McuRows = 0;
    uint32_t Width = 0, Height = 0;
    // What the decoder said at the fault, or which limit refused the picture.
    std::string Reason;
};

// Bytes the entropy decoder may hold in its bit buffer beyond the fault.
inline constexpr uint64_t kBreakOffsetLag = 8;

TDecodeCheck CheckPictureDecodes(const uint8_t* data, size_t size, const TDecodeLimits& limits = {});

}  // namespace orvella
