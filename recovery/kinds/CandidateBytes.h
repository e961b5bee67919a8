#pragma once
// The bytes of a candidate picture as its length finder sees them: offsets
// count from the candidate's first byte, and nothing at or past the bound (the
// kind's size limit, or the end of the data, whichever comes first) can be
// read. A finder reads forward from the start as far as the structure leads
// it; on a volume that is further than the scan has come.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteView.h"

namespace orvella {

class ICandidateBytes {
public:
    virtual ~ICandidateBytes() = default;
    // Bytes the candidate may span.
    virtual uint64_t Bound() const = 0;
    // True when the bound is the true end of the file (a whole file is being
    // looked at), not just a limit on a volume. A box "to the end" means
    // something only then.
    virtual bool BoundIsFileEnd() const = 0;
    // Fills out with the n bytes at offset; false when they reach past the
    // bound or cannot be read.
    virtual bool Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) = 0;
};

// A candidate whose bytes are all in memory (a buffer, a whole file).
class TMemoryCandidateBytes : public ICandidateBytes {
public:
    // bound: the size limit; the data's end bounds too.
    TMemoryCandidateBytes(TByteView data, uint64_t bound, bool dataIsWholeFile = false);

    uint64_t Bound() const override { return bound_; }
    bool BoundIsFileEnd() const override { return wholeFile_; }
    bool Read(uint64_t offset, size_t n, std::vector<uint8_t>& out) override;

private:
    TByteView data_;
    uint64_t bound_;
    bool wholeFile_;
};

}  // namespace orvella
