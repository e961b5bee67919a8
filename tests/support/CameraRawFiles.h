#pragma once
// Camera RAW files of each TIFF-based kind, laid out the way each maker lays
// its files out as far as a carver needs it: the header with the maker's
// signature, the chain of directories, SubIFDs, the EXIF directory with the
// maker's MakerNote, JPEG previews and the raw image data. Each is built so
// that the structure the finder must follow (a SubIFD, a MakerNote's preview,
// Sony's SR2 block) is what reaches the file's last byte.

#include <random>
#include <string>
#include <vector>

#include "recovery/kinds/PictureKind.h"
#include "support/JpegBuilder.h"

namespace orvella::test {

struct TCameraRaw {
    TBytes Bytes;
    std::vector<TBytes> Previews;  // the whole JPEGs that lie inside it
};

// Kinds: Cr2, Nef, Arw, Dng, Orf, Rw2, Pef. The Make is the maker's own
// unless facts name one; DateTimeOriginal and Software go into the EXIF
// directory and IFD0 when given. rawBytes: the size of the raw image data.
TCameraRaw MakeCameraRaw(TPictureKind kind, std::mt19937_64& rng, const TExifFacts& facts = {},
                         size_t rawBytes = 40000);

// The TIFF-based kinds, for tables of cases.
const std::vector<TPictureKind>& TiffRawKinds();

}  // namespace orvella::test
