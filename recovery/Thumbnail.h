#pragma once
// A small picture of a saved picture, for the window's strip: decoded at the
// smallest scale libjpeg-turbo offers that still covers the side asked for,
// then shrunk to fit. Hostile bytes give an empty thumbnail, never a crash,
// and the decoder's memory stays bounded whatever the header claims.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvella {

struct TThumbnail {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;  // Width * Height pixels, 3 bytes each, top row first
    bool Empty() const { return Rgb.empty(); }
};

// Fits within maxSide x maxSide, keeping the picture's proportions. A
// picture cut off part way shows what was decoded, the rest grey.
TThumbnail DecodeThumbnail(const uint8_t* data, size_t size, int maxSide);
// The file's first maxFileBytes at most; a file that cannot be read gives an empty thumbnail.
TThumbnail DecodeThumbnail(const std::string& path, int maxSide, uint64_t maxFileBytes = 64ull << 20);

}  // namespace orvella
