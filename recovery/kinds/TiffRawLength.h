#pragma once
// The length of a camera RAW file built on TIFF (CR2, NEF/NRW, ARW/SR2, DNG,
// ORF, RW2, PEF), from its first byte.
//
// The kind comes from the header and the maker's signature: CR2's "CR" 02
// after the header, ORF's and RW2's own magic numbers, and for the plain TIFF
// header the DNG version tag or the Make of the first directory (NIKON, SONY,
// PENTAX/RICOH), which then must also hold a full-resolution image in strips
// or tiles (an EXIF block inside a JPEG never does).
//
// The length is the furthest byte the structure reaches: every directory of
// the chain, the SubIFDs, the EXIF, GPS and interoperability directories, the
// MakerNote directories of the makers above, the value bytes of every entry,
// the strips, the tiles and the JPEG previews. A loop of directories, a count
// or offset that does not fit, or anything reaching past the bound ends the
// candidate with no length.

#include <cstdint>

#include "recovery/kinds/CandidateBytes.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

// Bytes that TiffRawStartPossible looks at.
constexpr int32_t kTiffRawStartTestLength = 8;

// True when the first bytes are a TIFF header of one of the kinds (without
// reading on): a quick test for the scan before the finder runs.
bool TiffRawStartPossible(const uint8_t* p);

TFoundLength FindTiffRawLength(ICandidateBytes& bytes);

}  // namespace orvella
