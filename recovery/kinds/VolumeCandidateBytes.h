#pragma once
// A candidate's bytes read straight from the volume, ahead of the scan: a
// length finder follows offsets that lie megabytes further on. Reads are
// whole sectors (a raw drive accepts nothing else on some systems); a read
// error makes the bytes unreadable, so the candidate ends there.

#include <cstdint>
#include <vector>

#include "platform/RawDevice.h"
#include "recovery/kinds/CandidateBytes.h"

namespace orvella {

class TVolumeCandidateBytes : public ICandidateBytes {
public:
    // The candidate starts at volume offset start; limit is its kind's size limit.
    TVolumeCandidateBytes(IRawDevice& device, uint64_t volumeSize, uint64_t start, uint64_t limit);

    uint64_t Bound() const override { return bound_; }
    bool BoundIsFileEnd() const override { return false; }
    bool Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) override;

private:
    IRawDevice& device_;
    uint64_t start_;
    uint64_t bound_;
    std::vector<uint8_t> sectors_;
};

}  // namespace orvella
