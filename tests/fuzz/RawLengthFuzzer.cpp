// Reads arbitrary bytes as the start of a camera RAW file: the TIFF-based
// kinds and RAF. The first byte picks the bound, so that candidates cut by it
// come up too. A length found must lie inside the bound and the data, and the
// bytes it names, alone, must give the same length again: the finder reads
// nothing past the file it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "recovery/kinds/RafLength.h"
#include "recovery/kinds/TiffRawLength.h"

using namespace orvella;

namespace {

template <typename TFinder>
void Check(TFinder find, const uint8_t* data, size_t size, uint64_t bound) {
    TMemoryCandidateBytes candidate(TByteView(data, size), bound);
    const TFoundLength found = find(candidate);
    if (!found.Found()) return;
    if (found.Length > bound || found.Length > size || found.Kind == TPictureKind::None) std::abort();
    TMemoryCandidateBytes alone(TByteView(data, found.Length), found.Length);
    const TFoundLength again = find(alone);
    if (!again.Found() || again.Length != found.Length || again.Kind != found.Kind) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint64_t bound = data[0] < 128 ? uint64_t{data[0]} * 512 : uint64_t{256} << 20;
    Check(FindTiffRawLength, data + 1, size - 1, bound);
    Check(FindRafLength, data + 1, size - 1, bound);
    return 0;
}
