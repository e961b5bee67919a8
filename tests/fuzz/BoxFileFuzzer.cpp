// Reads arbitrary bytes as the start of an ISO base media file (CR3, HEIC,
// AVIF). As for the RAW finders: the first byte picks the bound, a length
// found lies inside the bound and the data, and the bytes it names give the
// same length again. Read as a whole file too, where a box may run to its end.
// The Exif item found through the meta box, and a CR3's metadata boxes, must
// lie inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recovery/kinds/BoxFileLength.h"
#include "recovery/kinds/Cr3Metadata.h"
#include "recovery/kinds/HeifExif.h"

using namespace orvella;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint64_t bound = data[0] < 128 ? uint64_t{data[0]} * 512 : uint64_t{64} << 20;
    const TByteView bytes(data + 1, size - 1);
    size_t exifStart = 0, exifSize = 0;
    if (FindHeifExifBlock(bytes, exifStart, exifSize) && !bytes.Holds(exifStart, exifSize)) std::abort();
    TCr3Metadata cr3;
    if (FindCr3Metadata(bytes, cr3) &&
        (!bytes.Holds(cr3.PrimaryStart, cr3.PrimarySize) || !bytes.Holds(cr3.ExifStart, cr3.ExifSize)))
        std::abort();
    for (bool wholeFile : {false, true}) {
        TMemoryCandidateBytes candidate(bytes, bound, wholeFile);
        const TFoundLength found = FindBoxFileLength(candidate);
        if (!found.Found()) continue;
        if (found.Length > bound || found.Length > bytes.Size() || found.Kind == TPictureKind::None) std::abort();
        TMemoryCandidateBytes alone(TByteView(bytes.Data(), found.Length), found.Length, wholeFile);
        const TFoundLength again = FindBoxFileLength(alone);
        if (!again.Found() || again.Length != found.Length || again.Kind != found.Kind) std::abort();
    }
    return 0;
}
