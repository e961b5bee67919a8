#pragma once
// Walking the boxes of an ISO base media file (HEIC, AVIF, CR3) that is
// already in memory: each box's type and where its payload lies, every size
// checked against the range its parent gives it.

#include <cstddef>

#include "base/ByteView.h"

namespace orvella {

struct TIsoBox {
    char Type[4] = {};
    size_t Payload = 0;  // the first byte after the box's header
    size_t End = 0;      // one past its last byte

    bool Is(const char* type) const;
};

// The box at at, which must end by to; false when its header or size does
// not hold. A size of 0 runs to to.
bool ReadIsoBox(const TByteView& file, size_t at, size_t to, TIsoBox& box);

// The first box of the type among the boxes in [from, to); false when there
// is none or a box before it is damaged.
bool FindIsoBox(const TByteView& file, size_t from, size_t to, const char* type, TIsoBox& found);

}  // namespace orvella
