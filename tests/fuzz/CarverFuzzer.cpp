// The bulk carver against the byte-by-byte rules on arbitrary bytes, laid
// across a chunk border so that the stitching and the single steps near the
// border are exercised too. Any difference aborts.

#include <cstdlib>
#include <vector>

#include "support/CarveInMemory.h"
#include "support/ReferenceCarver.h"

using namespace orvella;
using namespace orvella::test;

namespace {
constexpr int32_t kChunk = 528 * 512;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size limit, so that dropped pictures come up too.
    const int64_t maxSize = data[0] < 128 ? 64 + data[0] * 32 : TJpegCarver::kMaxPictureSize;
    std::vector<uint8_t> volume(kChunk - (size - 1) / 2, 0);
    volume.insert(volume.end(), data + 1, data + size);

    const auto carved = CarveInMemory(volume, kChunk, maxSize);
    const auto expected = ReferenceCarve(volume, maxSize);
    if (carved.size() != expected.size()) std::abort();
    for (size_t i = 0; i < carved.size(); ++i)
        if (carved[i] != expected[i].Bytes) std::abort();
    return 0;
}
