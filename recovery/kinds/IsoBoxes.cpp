/*
 * Reads ISO base media box headers from a byte view. ReadIsoBox decodes one header, with the
 * 64-bit size escape and the size-0 "runs to to" case, and checks it against the parent's end.
 * FindIsoBox steps from each box's End to the next until the wanted type appears.
 */
#include "recovery/kinds/IsoBoxes.h"

#include <cstdint>
#include <cstring>

#include "base/SafeOffset.h"

namespace orvella {

bool TIsoBox::Is(const char* type) const { return std::memcmp(Type, type, 4) == 0; }

bool ReadIsoBox(const TByteView& file, size_t at, size_t to, TIsoBox& box) {
    uint32_t size32 = 0;
    if (!file.U32BE(at, size32) || !file.Holds(at + 4, 4)) return false;
    std::memcpy(box.Type, file.Data() + at + 4, 4);
    uint64_t size = size32;
    box.Payload = at + 8;
    // A 32-bit size of 1 means a 64-bit size follows the type, so the header is 16 bytes and the
    // payload starts at at + 16.
    if (size32 == 1) {
        if (!file.U64BE(at + 8, size)) return false;
        box.Payload = at + 16;
    } else if (size32 == 0) {
        size = to - at;
    }
    // The size must at least cover its own 8- or 16-byte header, and the whole box must lie in
    // [at, to). For example, a size of 4 with an 8-byte header is refused.
    if (size < box.Payload - at ||
        !RangeInside(static_cast<int64_t>(at), static_cast<int64_t>(size), static_cast<int64_t>(to)))
        return false;
    box.End = at + static_cast<size_t>(size);
    return true;
}

bool FindIsoBox(const TByteView& file, size_t from, size_t to, const char* type, TIsoBox& found) {
    for (size_t at = from; at < to;) {
        TIsoBox box;
        if (!ReadIsoBox(file, at, to, box)) return false;
        if (box.Is(type)) {
            found = box;
            return true;
        }
        at = box.End;
    }
    return false;
}

}  // namespace orvella
