#pragma once
// A picture on its way from the finder to the folder: its bytes, where on the
// volume they lay, and what the decode check said of it. A picture found in
// one piece has one run; one put back together from pieces has one run per
// piece, in the order of the file.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "recovery/DecodeCheck.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

struct TByteRun {
    uint64_t VolumeOffset = 0;
    uint64_t Length = 0;
};
using TByteRuns = std::vector<TByteRun>;

struct TFoundPicture {
    TMemoryStream& Data;  // the picture's bytes, the whole of its size
    // Where they lay, in the file's order; they add up to Data's size, but for
    // the end marker a partial picture was given (its last two bytes).
    TByteRuns Runs;
    // The decode check's answer, where the scan made one.
    const TDecodeCheck* Check = nullptr;
    // Cut off where its data ended and given an end marker: kept apart from
    // whole pictures, under Partial/.
    bool Partial = false;
    // What it is: its file gets the kind's extension.
    TPictureKind Kind = TPictureKind::Jpeg;
};

// A picture as it was written: its name below the output folder ("12.jpg",
// "2021-06-01/12.jpg", "Partial/13.jpg") and what was found.
struct TSavedPicture {
    std::string Name;
    const TFoundPicture& Found;
};

}  // namespace orvella
