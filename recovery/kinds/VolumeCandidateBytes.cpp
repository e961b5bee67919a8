#include "recovery/kinds/VolumeCandidateBytes.h"

#include <algorithm>
#include <cstring>

namespace orvella {

TVolumeCandidateBytes::TVolumeCandidateBytes(IRawDevice& device, uint64_t volumeSize, uint64_t start, uint64_t limit)
    : device_(device),
      start_(start),
      bound_(start < volumeSize ? std::min(limit, volumeSize - start) : 0),
      sector_(std::max<uint32_t>(device.SectorSize(), 1)) {}

bool TVolumeCandidateBytes::Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) {
    if (offset > bound_ || n > bound_ - offset) return false;
    const uint64_t first = start_ + offset;
    const uint64_t alignedFirst = first / sector_ * sector_;
    const uint64_t alignedEnd = (first + n + sector_ - 1) / sector_ * sector_;
    sectors_.resize(static_cast<size_t>(alignedEnd - alignedFirst));
    int error = 0;
    const int64_t got = device_.ReadAt(alignedFirst, sectors_.data(), sectors_.size(), error);
    // The last sector of the volume may be cut: what was asked for must be there.
    if (got < 0 || static_cast<uint64_t>(got) < first - alignedFirst + n) return false;
    const auto from = sectors_.begin() + static_cast<std::ptrdiff_t>(first - alignedFirst);
    out.assign(from, from + static_cast<std::ptrdiff_t>(n));
    return true;
}

}  // namespace orvella
