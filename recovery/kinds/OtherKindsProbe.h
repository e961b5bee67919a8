#pragma once
// Looks for the picture kinds other than JPEG (camera RAW, HEIC and their
// kin) where files begin: at the start of a sector, as a file system lays
// files out. A start whose structure holds is read whole from the volume and
// handed on; the scan then goes on after its end, so that the JPEG previews
// inside a RAW file are not saved again as pictures of their own. A RAW
// file whose structure reaches past what can be read (damaged or overwritten
// data, the end of the volume) is not saved half: it is counted, and its
// previews are found as pictures as before.

#include <cstdint>
#include <functional>
#include <set>

#include "base/Stream.h"
#include "platform/RawDevice.h"
#include "recovery/FoundPicture.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

// The groups of kinds a scan can be asked for.
enum TPictureKinds : uint8_t { pkJpeg = 1, pkRaw = 2, pkHeic = 4 };

class TOtherKindsProbe {
public:
    static constexpr uint32_t kProbeAlignment = 512;
    static constexpr int32_t kProbeLength = 16;
    static constexpr uint64_t kDefaultRawLimit = 256ull << 20;
    static constexpr uint64_t kDefaultHeicLimit = 64ull << 20;

    // Called with each whole file: its bytes, its kind and where it lay.
    using TFileHandler = std::function<void(const TFoundPicture& file)>;

    TOtherKindsProbe(IRawDevice& device, uint64_t volumeSize, uint8_t kinds, TFileHandler onFile);

    // A first look at the kProbeLength bytes at a sector start, cheap
    // enough for every sector of a drive: false when no kind can start
    // there (the first byte of a TIFF header or RAF signature, or "ftyp").
    static bool MayStart(const uint8_t* p) {
        return p[0] == 'I' || p[0] == 'M' || p[0] == 'F' || (p[4] == 'f' && p[5] == 't' && p[6] == 'y' && p[7] == 'p');
    }

    // bytes: the kProbeLength bytes at volumeOffset (a sector start). True
    // when a file of a kind looked for starts there and was handed on; end
    // is then the volume offset just after it.
    bool Probe(uint64_t volumeOffset, const uint8_t* bytes, uint64_t& end);

    // RAW and HEIC files whose start was recognised but whose structure did
    // not hold: not saved.
    int32_t FilesNotWhole() const { return filesNotWhole_; }

    uint64_t RawLimit = kDefaultRawLimit;
    uint64_t HeicLimit = kDefaultHeicLimit;

private:
    bool Deliver(uint64_t volumeOffset, TPictureKind kind, uint64_t length);
    void CountNotWhole(uint64_t volumeOffset);

    IRawDevice& device_;
    uint64_t volumeSize_;
    uint8_t kinds_;
    TFileHandler onFile_;
    TMemoryStream file_;
    int32_t filesNotWhole_ = 0;
    // A file is counted once, however often a search sent back by dropped
    // JPEG pictures comes by its start.
    std::set<uint64_t> notWholeAt_;
};

}  // namespace orvella
