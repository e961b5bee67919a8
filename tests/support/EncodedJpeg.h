#pragma once
// Real, decodable JPEG pictures made at test time with libjpeg's compressor
// (JpegBuilder's pictures have the right markers but made-up entropy data):
// a gradient with a fine pattern over it, so that the entropy-coded data is
// long enough to damage in places.

#include <cstdint>
#include <vector>

namespace orvella::test {

struct TEncodeOptions {
    int Width = 256, Height = 192;
    int Components = 3;           // 1 (grey) or 3 (colour, 2x2 subsampled chroma)
    int RestartRows = 0;          // a restart marker every so many MCU rows; 0: none
    bool Progressive = false;
    int Quality = 90;
};

std::vector<uint8_t> EncodeJpeg(const TEncodeOptions& options = {});

}  // namespace orvella::test
