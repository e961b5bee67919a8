#pragma once
// The length of a file in the ISO base media format: Canon's CR3 and the
// HEIF pictures of phones (HEIC, AVIF).
//
// The start is an ftyp box whose brands name one of the kinds ("crx ",
// "heic", "heix", "mif1", "avif", ...). The file is the run of top-level boxes
// that follows, each of a known type, its size in 32 bits or (size 1) in the
// 64 bits after its type; it ends where the next bytes are no top-level box
// (or another ftyp starts). A box "to the end of the file" (size 0) has a
// length only when the whole file is being looked at. A HEIF file must hold
// its meta box, whose primary item's data lies inside the file; a CR3 its
// moov and mdat boxes.

#include <cstdint>

#include "recovery/kinds/CandidateBytes.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

// Bytes that BoxFileStartPossible looks at: the ftyp box's size, type and major brand.
constexpr int32_t kBoxFileStartTestLength = 12;

bool BoxFileStartPossible(const uint8_t* p);

TFoundLength FindBoxFileLength(ICandidateBytes& bytes);

}  // namespace orvella
