#pragma once
// A tag whose value bytes are already in host order, as an EXIF section hands
// a pointer tag to OpenSubDirectory; built from a directory entry.

#include <vector>

#include "exif/TiffParser.h"

namespace orvella::test {

struct THostOrderTag : ITiffTag {
    TTiffTagInfo Info;
    std::vector<uint8_t> Bytes;

    uint16_t TagId() const override { return Info.TagId; }
    uint16_t TypeCode() const override { return Info.TypeCode; }
    int32_t ValueCount() const override { return Info.ValueCount; }
    const std::vector<uint8_t>& ValueBytes() const override { return Bytes; }
    const ITiffDirectory* Owner() const override { return nullptr; }

    // The entry and its value bytes, read through the parser.
    static THostOrderTag From(ITiffParser& parser, const TTiffTagInfo& entry) {
        THostOrderTag tag;
        tag.Info = entry;
        parser.ReadValueBytes(entry, tag.Bytes);
        return tag;
    }
};

}  // namespace orvella::test
