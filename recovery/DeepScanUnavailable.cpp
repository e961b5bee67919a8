// The deep scan in a build without the decode check: not there.
#include "recovery/DeepScan.h"

namespace orvella {

bool DeepScanAvailable() { return false; }

std::unique_ptr<TDeepStage> MakeDeepStage(IRawDevice&, uint64_t, int64_t, TPictureSink, const TDeepSettings&) {
    return nullptr;
}

}  // namespace orvella
