/*
 * Serves a candidate's bytes from memory, with the bound clipped to the data's size.
 */
#include "recovery/kinds/CandidateBytes.h"

#include <algorithm>

namespace orvella {

TMemoryCandidateBytes::TMemoryCandidateBytes(TByteView data, uint64_t bound, bool dataIsWholeFile)
    : data_(data), bound_(std::min<uint64_t>(bound, data.Size())), wholeFile_(dataIsWholeFile && bound >= data.Size()) {}

bool TMemoryCandidateBytes::Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) {
    // n is compared with what remains past offset, so offset + n is never computed where it could
    // overflow.
    if (offset > bound_ || n > bound_ - offset) return false;
    out.assign(data_.Data() + offset, data_.Data() + offset + n);
    return true;
}

}  // namespace orvella
