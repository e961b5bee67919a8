#pragma once
// The deep scan: a stage between the carver and the saver that decode-checks
// every picture, puts pictures stored in pieces back together and keeps
// cut-off ones apart.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/Stream.h"
#include "recovery/FoundPicture.h"

namespace orvella {

class IRawDevice;

struct TDeepSettings {
    // How far after a break the rest of a picture is looked for.
    uint64_t MaxGap = 64ull << 20;
    // Cluster boundaries looked at after one break, and of those, the ones
    // tried by decoding: together they bound the work a break can cost.
    uint32_t MaxProbes = 4096;
    uint32_t MaxCandidates = 16;
    // Decodes spent on one picture at most, over all its breaks.
    uint32_t MaxTrials = 96;
    int MaxPieces = 4;
};

class TDeepStage {
public:
    virtual ~TDeepStage() = default;
    // A picture the carver found whole, up to an end-of-image marker.
    virtual void Carved(TMemoryStream& picture, uint64_t volumeOffset) = 0;
    // A picture the carver gave up on: a new picture started inside it, or the volume ended.
    virtual void GivenUp(TMemoryStream& picture, uint64_t volumeOffset) = 0;
};

using TPictureSink = std::function<void(const TFoundPicture&)>;

// The stage over an open device of volumeSize bytes, which it reads at random
// offsets on the scan's thread; every picture it passes on goes to sink.
std::unique_ptr<TDeepStage> MakeDeepStage(IRawDevice& device, uint64_t volumeSize, int64_t maxPictureSize,
                                          TPictureSink sink, const TDeepSettings& settings = {});

}  // namespace orvella
