/*
 * Decides at one sector start whether a RAW or HEIC-family file begins there. It tries the cheap
 * start tests first, then a length finder reading through TVolumeCandidateBytes bounded by
 * RawLimit or HeicLimit. When a length is found, Deliver copies the file in 4 MiB pieces into the
 * shared file_ stream, calls onFile_ and releases the memory, and the caller resumes at end.
 * Recognised starts that give no length are counted once per offset through notWholeAt_.
 */
#include "recovery/kinds/OtherKindsProbe.h"

#include <algorithm>
#include <vector>

#include "recovery/kinds/BoxFileLength.h"
#include "recovery/kinds/RafLength.h"
#include "recovery/kinds/TiffRawLength.h"
#include "recovery/kinds/VolumeCandidateBytes.h"

namespace orvella {

// Probe receives only kProbeLength bytes and every start test reads from that buffer, so each
// test's length must fit inside it.
static_assert(TOtherKindsProbe::kProbeLength >= kTiffRawStartTestLength &&
              TOtherKindsProbe::kProbeLength >= kBoxFileStartTestLength &&
              TOtherKindsProbe::kProbeLength >= kRafStartTestLength);

TOtherKindsProbe::TOtherKindsProbe(IRawDevice& device, uint64_t volumeSize, uint8_t kinds, TFileHandler onFile)
    : device_(device), volumeSize_(volumeSize), kinds_(kinds), onFile_(std::move(onFile)) {}

bool TOtherKindsProbe::Probe(uint64_t volumeOffset, const uint8_t* bytes, uint64_t& end) {
    TFoundLength found;
    // Tests run in this order and only the first that matches is measured, so a TIFF-like start
    // never falls through to the RAF or box tests.
    if ((kinds_ & pkRaw) && TiffRawStartPossible(bytes)) {
        TVolumeCandidateBytes candidate(device_, volumeSize_, volumeOffset, RawLimit);
        found = FindTiffRawLength(candidate);
    } else if ((kinds_ & pkRaw) && RafStartPossible(bytes)) {
        TVolumeCandidateBytes candidate(device_, volumeSize_, volumeOffset, RawLimit);
        found = FindRafLength(candidate);
    } else if ((kinds_ & (pkRaw | pkHeic)) && BoxFileStartPossible(bytes)) {
        TVolumeCandidateBytes candidate(device_, volumeSize_, volumeOffset, HeicLimit);
        found = FindBoxFileLength(candidate);
        // CR3 is a RAW file in boxes: it follows the RAW choice, HEIC and AVIF the HEIC one.
        const bool wanted = found.Kind == TPictureKind::Cr3 ? (kinds_ & pkRaw) : (kinds_ & pkHeic);
        // A box file of a kind not asked for is dropped here, before the not-whole count, so it is
        // never counted.
        if (!wanted) return false;
    } else {
        return false;
    }
    if (!found.Found()) {
        // Kind None means no signature was recognised. Any other kind with no length is a
        // recognised start whose structure did not hold.
        if (found.Kind != TPictureKind::None) CountNotWhole(volumeOffset);
        return false;
    }
    // When a piece cannot be read, Deliver has already counted the start as not whole, and end is
    // left unchanged.
    if (!Deliver(volumeOffset, found.Kind, found.Length)) return false;
    end = volumeOffset + found.Length;
    return true;
}

void TOtherKindsProbe::CountNotWhole(uint64_t volumeOffset) {
    // insert(...).second is false for an offset already seen, so the count rises only once per
    // start.
    if (notWholeAt_.insert(volumeOffset).second) ++filesNotWhole_;
}

// Read in pieces, so that a file of hundreds of megabytes is held once, not twice.
bool TOtherKindsProbe::Deliver(uint64_t volumeOffset, TPictureKind kind, uint64_t length) {
    constexpr uint64_t kPiece = 4u << 20;
    TVolumeCandidateBytes candidate(device_, volumeSize_, volumeOffset, length);
    std::vector<uint8_t> piece;
    file_.Clear();
    // done advances by the size of the piece just read. For a 10 MiB file the pieces are 4, 4 and
    // 2 MiB.
    for (uint64_t done = 0; done < length; done += piece.size()) {
        if (!candidate.Read(done, static_cast<size_t>(std::min(kPiece, length - done)), piece)) {
            CountNotWhole(volumeOffset);
            file_.ReleaseMemory();
            return false;
        }
        file_.WriteBuffer(piece.data(), piece.size());
    }
    // file_ is cleared before and released right after the handler returns, so the handler must
    // take what it needs from the stream during the call.
    onFile_(TFoundPicture{file_, {TByteRun{volumeOffset, length}}, nullptr, false, kind});
    file_.ReleaseMemory();
    return true;
}

}  // namespace orvella
