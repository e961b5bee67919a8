#include "recovery/kinds/VolumeCandidateBytes.h"

#include <algorithm>
#include <cstring>

#include "recovery/SectorRead.h"

namespace orvella {

TVolumeCandidateBytes::TVolumeCandidateBytes(IRawDevice& device, uint64_t volumeSize, uint64_t start, uint64_t limit)
    : device_(device),
      start_(start),
      bound_(start < volumeSize ? std::min(limit, volumeSize - start) : 0) {}

bool TVolumeCandidateBytes::Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) {
    if (offset > bound_ || n > bound_ - offset) return false;
    out.resize(n);
    int error = 0;
    // What was asked for must all be there, also at the volume's end.
    const int64_t got = ReadAnywhere(device_, start_ + offset, out.data(), n, sectors_, error);
    return got >= 0 && static_cast<size_t>(got) == n;
}

}  // namespace orvella
