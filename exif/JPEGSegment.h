#pragma once
// JPEG marker segments as metadata blocks: one made by a caller, and one
// found in a stream, which also knows where it was found.

#include <cstdint>

#include "exif/MetadataBlock.h"

namespace orvella {

namespace jpeg {
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kAPP1 = 0xE1;
constexpr uint8_t kAPP13 = 0xED;
}  // namespace jpeg

class IJPEGSegment : public virtual IMetadataBlock {
public:
    virtual uint8_t MarkerNum() const = 0;
};

class TUserJPEGSegment : public TMetadataBlock, public virtual IJPEGSegment {
public:
    explicit TUserJPEGSegment(uint8_t marker = 0) : marker_(marker) {}

    uint8_t MarkerNum() const override { return marker_; }
    bool IsExifCarrier() const override { return marker_ == jpeg::kAPP1; }
    bool IsIPTCCarrier() const override { return marker_ == jpeg::kAPP13; }
    bool IsXMPCarrier() const override { return marker_ == jpeg::kAPP1; }

private:
    uint8_t marker_;
};

class IFoundJPEGSegment : public virtual IJPEGSegment {
public:
    // Where the segment's 0xFF (fill bytes not counted) stands in the source stream.
    virtual int64_t Offset() const = 0;
    // Where the payload begins: Offset + 4.
    virtual int64_t DataOffset() const = 0;
    // Marker, length field (when there is one) and payload.
    virtual int64_t TotalSize() const = 0;
};

class TFoundJPEGSegment : public TUserJPEGSegment, public virtual IFoundJPEGSegment {
public:
    TFoundJPEGSegment(uint8_t marker, int64_t offset, bool hasLengthField)
        : TUserJPEGSegment(marker), offset_(offset), hasLengthField_(hasLengthField) {}

    int64_t Offset() const override { return offset_; }
    int64_t DataOffset() const override { return offset_ + 4; }
    int64_t TotalSize() const override { return PayloadSize() + (hasLengthField_ ? 4 : 2); }

private:
    int64_t offset_;
    bool hasLengthField_;
};

}  // namespace orvella
