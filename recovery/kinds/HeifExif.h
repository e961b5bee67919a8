#pragma once
// Where the EXIF block of a HEIF file (HEIC, AVIF) lies: the item of type
// "Exif" that the meta box lists in iinf, located through iloc. Its data
// begins with the offset of the TIFF header within the rest.

#include <cstddef>

#include "base/ByteView.h"

namespace orvella {

// True and the TIFF block's position and size within file when the file
// holds an Exif item stored in one run of its own bytes; false otherwise.
bool FindHeifExifBlock(const TByteView& file, size_t& tiffStart, size_t& tiffSize);

}  // namespace orvella
