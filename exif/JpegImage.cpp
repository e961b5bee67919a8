/*
 * Keeps the bytes of a JPEG image and reads its width, height and component count from the first
 * start-of-frame segment. LoadFromStream takes everything from the stream's position to its end. A
 * header that cannot be read leaves the holder empty.
 */
#include "exif/JpegImage.h"

#include "exif/ByteView.h"
#include "exif/ExifExceptions.h"

namespace orvella {

namespace {

// Start-of-frame markers: C0..CF without DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

void TJpegImage::Clear() {
    bytes_.clear();
    width_ = height_ = components_ = 0;
}

void TJpegImage::LoadFromStream(TStream& stream) {
    Clear();
    const int64_t left = stream.Size() - stream.Position();
    if (left <= 0) throw EJPEGImageError("empty stream");
    bytes_.resize(static_cast<size_t>(left));
    stream.ReadBuffer(bytes_.data(), bytes_.size());
    try {
        ReadHeader();
    } catch (...) {
        // Clearing on failure means no bytes are kept without a matching size.
        Clear();
        throw;
    }
}

void TJpegImage::ReadHeader() {
    const TByteView view(bytes_.data(), bytes_.size());
    uint8_t b = 0, marker = 0;
    if (!view.U8(0, b) || b != 0xFF || !view.U8(1, marker) || marker != 0xD8) throw EJPEGImageError("not a JPEG");
    size_t pos = 2;
    for (;;) {
        if (!view.U8(pos, b)) throw EJPEGImageError("premature end of header");
        if (b != 0xFF) throw EJPEGImageError("marker expected");
        do {
            ++pos;
            if (!view.U8(pos, marker)) throw EJPEGImageError("premature end of header");
        } while (marker == 0xFF);
        ++pos;
        // TEM and the restart markers have no length field, so they are passed over.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        // SOI, EOI or start of scan before any frame header means there is no size to read.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) throw EJPEGImageError("no frame header");
        uint16_t length = 0;
        if (!view.U16BE(pos, length) || length < 2 || !view.Holds(pos, length))
            throw EJPEGImageError("bad segment length");
        if (IsFrameHeader(marker)) {
            uint16_t height = 0, width = 0;
            uint8_t components = 0;
            // pos points at the length field, which is followed by the precision at pos+2, then
            // the height, the width and the component count.
            view.U16BE(pos + 3, height);
            view.U16BE(pos + 5, width);
            view.U8(pos + 7, components);
            // Each component takes three bytes after the 8 fixed ones, so 3 components need a
            // length of 17.
            if (length < 8 || components == 0 || length != 8 + 3 * components || width == 0 || height == 0)
                throw EJPEGImageError("bad frame header");
            width_ = width;
            height_ = height;
            components_ = components;
            return;
        }
        // The length counts its own two bytes, so adding it lands on the next marker's FF.
        pos += length;
    }
}

}  // namespace orvella
