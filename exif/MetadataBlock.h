#pragma once
// One payload of metadata (a JPEG segment's bytes, for instance) with the
// tests that tell whether it carries an EXIF block or an XMP packet.

#include "base/Stream.h"

namespace orvella {

class IMetadataBlock {
public:
    virtual ~IMetadataBlock() = default;

    // The payload bytes; the block owns them.
    virtual TMemoryStream& Data() = 0;
    virtual const TMemoryStream& Data() const = 0;

    // Whether the thing holding the payload may carry that kind of content.
    virtual bool IsExifCarrier() const = 0;
    virtual bool IsIPTCCarrier() const = 0;
    virtual bool IsXMPCarrier() const = 0;

    // Content tests on the payload; never fail, short payloads answer false.
    virtual bool HoldsExif(bool checkCarrier) const = 0;
    virtual bool HoldsXMP(bool checkCarrier) const = 0;
};

class TMetadataBlock : public virtual IMetadataBlock {
public:
    using TDataStream = TMemoryStream;

    TDataStream& Data() override { return data_; }
    const TDataStream& Data() const override { return data_; }

    // A bare block is no carrier of anything; subclasses say what they are.
    bool IsExifCarrier() const override { return false; }
    bool IsIPTCCarrier() const override { return false; }
    bool IsXMPCarrier() const override { return false; }

    bool HoldsExif(bool checkCarrier) const override;
    bool HoldsXMP(bool checkCarrier) const override;

    // TStream's size query is not const; reading it changes nothing.
    int64_t PayloadSize() const { return const_cast<TDataStream&>(data_).Size(); }

private:
    TDataStream data_;
};

}  // namespace orvella
