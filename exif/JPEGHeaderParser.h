#pragma once
// Walks the marker segments at the head of a JPEG stream and hands out the
// payloads of the segments a caller asked for. Unwanted segments are skipped
// by moving the stream, never read; image data is never decoded.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "base/Stream.h"
#include "exif/JPEGSegment.h"

namespace orvella {

// One bit for each marker byte value.
using TJPEGMarkers = std::bitset<256>;
TJPEGMarkers MarkerSet(std::initializer_list<uint8_t> markers);

class IJPEGHeaderParser {
public:
    virtual ~IJPEGHeaderParser() = default;
    // One walk step: true when a wanted segment was found and made current.
    virtual bool MoveNext() = 0;
    virtual std::shared_ptr<IFoundJPEGSegment> Current() const = 0;
};

class TJPEGHeaderParser : public IJPEGHeaderParser {
public:
    // Reads the start-of-image marker at the stream's position: EReadError
    // when fewer than two bytes are left, EInvalidJPEGHeader when they are
    // not FF D8. The stream is borrowed.
    TJPEGHeaderParser(TStream& stream, const TJPEGMarkers& markers);
    // The same for a stream that the parser owns and frees when a walk ends.
    TJPEGHeaderParser(std::unique_ptr<TStream> stream, const TJPEGMarkers& markers);

    TJPEGHeaderParser(const TJPEGHeaderParser&) = delete;
    TJPEGHeaderParser& operator=(const TJPEGHeaderParser&) = delete;

    bool MoveNext() override;
    std::shared_ptr<IFoundJPEGSegment> Current() const override { return current_; }

    int64_t StartPosition() const { return startPosition_; }

private:
    void ReadStartOfImage();
    uint8_t ReadByte();
    bool FindEndOfImage();
    void EndWalk();

    TStream* stream_;
    std::unique_ptr<TStream> ownedStream_;
    TJPEGMarkers markers_;
    int64_t startPosition_ = 0;
    int64_t resumePosition_ = 0;
    int lastMarker_ = -1;  // none read yet
    std::shared_ptr<IFoundJPEGSegment> current_;
};

// The length of the JPEG that begins at the stream's position: up to and
// including its FF D9, or everything to the end of the stream when no end
// marker is found. The stream position is the same afterwards; a walk error
// (EReadError, EInvalidJPEGHeader) passes through and leaves it where it happened.
int64_t JPEGDataLength(TStream& stream);

}  // namespace orvella
