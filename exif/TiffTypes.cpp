/*
 * Holds the TIFF element sizes and derives from them the well-formed test, data size and byte-swap
 * unit, plus the bounded range test and the byte-order reads the parser uses. Sizes are worked out
 * in 64 bits, so negative or oversized counts are rejected instead of wrapping.
 */
#include "exif/TiffTypes.h"

#include <cstdint>
#include <limits>

#include "exif/SafeOffset.h"

namespace orvella {

namespace {

// Indexed by type code; entry 0 is 0, so code 0 counts as unknown like any code of 14 or more.
constexpr int kElementSizes[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

template <typename T>
bool ReadNumber(TStream& stream, TTiffByteOrder order, T& value) {
    uint8_t bytes[sizeof(T)];
    const size_t got = stream.Read(bytes, sizeof(T));
    if (got != sizeof(T)) {
        // A short read is undone so the caller finds the stream where it was.
        stream.Seek(-static_cast<int64_t>(got), TSeekOrigin::soCurrent);
        return false;
    }
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Little-endian puts byte i at bits 8i, big-endian puts the first byte highest: 2A 00
        // reads 42 little-endian.
        const size_t shift = order == TTiffByteOrder::boLittleEndian ? i : sizeof(T) - 1 - i;
        v = static_cast<T>(v | static_cast<T>(bytes[i]) << (8 * shift));
    }
    value = v;
    return true;
}

}  // namespace

int TiffElementSize(uint16_t typeCode) { return typeCode < 14 ? kElementSizes[typeCode] : 0; }

bool IsWellFormedTiffValue(uint16_t typeCode, int32_t valueCount) {
    const int64_t elementSize = TiffElementSize(typeCode);
    if (elementSize == 0) return false;
    // A LONG count of 0x40000000 gives 2^32 and a count of -1 gives -4, so both fail; a count of 0
    // passes with size 0.
    const int64_t size = static_cast<int64_t>(valueCount) * elementSize;  // exact in 64 bits
    return size >= 0 && size <= std::numeric_limits<int32_t>::max();
}

int32_t TiffDataSize(uint16_t typeCode, int32_t valueCount) {
    // The 32-bit product cannot overflow here because the well-formed test bounded it.
    return IsWellFormedTiffValue(typeCode, valueCount) ? static_cast<int32_t>(valueCount * TiffElementSize(typeCode))
                                                       : 0;
}

int TiffSwapUnit(uint16_t typeCode) {
    const int size = TiffElementSize(typeCode);
    // Unknown types get unit 1 so their bytes are never reordered.
    if (size <= 2) return size == 0 ? 1 : size;
    return typeCode == tiff::kDouble ? 8 : 4;
}

bool LocateTiffRange(int64_t base, int64_t offset, int64_t length, int64_t streamSize, int64_t& position) {
    // The addition is checked before the range test, so an offset near the int64 limit fails
    // rather than wrapping.
    return CheckedAdd(base, offset, position) && RangeInside(position, length, streamSize);
}

bool ReadTiffWord(TStream& stream, TTiffByteOrder order, uint16_t& value) { return ReadNumber(stream, order, value); }

bool ReadTiffLong(TStream& stream, TTiffByteOrder order, uint32_t& value) { return ReadNumber(stream, order, value); }

}  // namespace orvella
