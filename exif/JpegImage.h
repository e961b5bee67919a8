#pragma once
// A holder for a small embedded JPEG (an EXIF thumbnail). It keeps the bytes
// and reads the header up to the frame header, so that a broken picture is
// refused; it never decodes pixels.

#include <cstdint>
#include <vector>

#include "base/Stream.h"

namespace orvella {

class TJpegImage {
public:
    // Takes every byte from the stream's position to its end. Raises
    // EJPEGImageError when the header up to the frame header is broken; the
    // holder is then empty.
    void LoadFromStream(TStream& stream);
    void Clear();

    bool Empty() const { return bytes_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Components() const { return components_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    void ReadHeader();

    std::vector<uint8_t> bytes_;
    int width_ = 0;
    int height_ = 0;
    int components_ = 0;
};

}  // namespace orvella
