#pragma once
// The length of a Fujifilm RAF file: after its 16-byte signature and the
// camera's name, the header gives the start and length (big-endian) of the
// JPEG preview, of the CFA header and of the CFA (raw) data; the file ends
// where the furthest of them ends.

#include <cstdint>

#include "recovery/kinds/CandidateBytes.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

constexpr int32_t kRafStartTestLength = 16;

bool RafStartPossible(const uint8_t* p);

TFoundLength FindRafLength(ICandidateBytes& bytes);

}  // namespace orvella
