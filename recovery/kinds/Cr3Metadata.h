#pragma once
// Where a Canon CR3 keeps its metadata: in moov, a uuid box of Canon's holds
// CMT1, a TIFF structure whose first directory is the picture's IFD0 (Make,
// Software), and CMT2, a TIFF structure whose first directory is the EXIF
// directory (DateTimeOriginal).

#include <cstddef>

#include "base/ByteView.h"

namespace orvella {

struct TCr3Metadata {
    size_t PrimaryStart = 0, PrimarySize = 0;  // CMT1
    size_t ExifStart = 0, ExifSize = 0;        // CMT2; size 0 when absent
};

// True when the file holds at least CMT1 in the place Canon puts it.
bool FindCr3Metadata(const TByteView& file, TCr3Metadata& found);

}  // namespace orvella
