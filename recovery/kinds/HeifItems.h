#pragma once
// The items of a HEIF file (HEIC, AVIF) as its meta box lists them: which is
// the primary picture (pitm), and where an item's data lies (iloc).

#include <cstdint>
#include <vector>

#include "base/ByteView.h"
#include "recovery/kinds/IsoBoxes.h"

namespace orvella {

// One run of an item's data. Method 0: Offset counts from the file's first
// byte; 1: from the start of the idat box's payload; 2: another item's data.
// A Length of 0 runs to the end of the file or of the idat box.
struct TItemExtent {
    uint16_t Method = 0;
    uint64_t Offset = 0;
    uint64_t Length = 0;
};

// The extents iloc gives the item, in order; false when iloc is damaged or
// does not list the item.
bool ItemExtents(const TByteView& bytes, const TIsoBox& iloc, uint32_t item, std::vector<TItemExtent>& extents);

// The primary item's id from pitm; false when pitm is damaged.
bool PrimaryItem(const TByteView& bytes, const TIsoBox& pitm, uint32_t& item);

// True when the meta box (metaBytes, the whole box with its header) names a
// primary item and the data of it that lies in the file lies inside the
// first fileLength bytes. A picture whose primary item points elsewhere is
// not a picture that can be shown.
bool PrimaryItemInside(const TByteView& metaBytes, uint64_t fileLength);

}  // namespace orvella
