#pragma once
// Synthetic JPEG pictures with the marker structure of real ones, for the
// carver's tests: a start segment, tables, a frame and scan header, entropy
// coded data with stuffed FF bytes and restart markers, and the end marker.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvella::test {

using TBytes = std::vector<uint8_t>;

enum class TStartSegment { Exif, ExifWithThumbnail, Jfif, Xmp, QuantTable };

TBytes Segment(uint8_t marker, const TBytes& payload);
TBytes Concat(std::initializer_list<TBytes> parts);
// Entropy-coded bytes: every FF is followed by 00, with a restart marker now and then.
TBytes EntropyData(size_t length, std::mt19937_64& rng, bool withRestarts = true);
// A whole picture.
TBytes MakeJpeg(TStartSegment start, size_t entropyLength, std::mt19937_64& rng);
// A camera picture whose EXIF block holds the given texts (each with its
// closing 00 added; an empty text leaves its tag out): Make and Software in
// IFD0, DateTimeOriginal in the Exif sub-directory.
struct TExifFacts {
    std::string Make, Software, DateTimeOriginal;
};
TBytes MakeExifJpeg(const TExifFacts& facts, std::mt19937_64& rng);
// Bytes free of FF, which can hold no marker at all.
TBytes QuietBytes(size_t length, std::mt19937_64& rng);

}  // namespace orvella::test
