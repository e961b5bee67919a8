#include "recovery/kinds/HeifExif.h"

#include <cstdint>
#include <cstring>

#include "base/SafeOffset.h"
#include "recovery/kinds/IsoBoxes.h"

namespace orvella {

namespace {

// An unsigned number of 0, 4 or 8 bytes, as iloc sizes its fields.
bool ReadSized(const TByteView& file, size_t& at, unsigned bytes, uint64_t& value) {
    value = 0;
    if (bytes == 0) return true;
    uint32_t v32 = 0;
    if (bytes == 4 && file.U32BE(at, v32)) {
        value = v32;
    } else if (!(bytes == 8 && file.U64BE(at, value))) {
        return false;
    }
    at += bytes;
    return true;
}

// The item id of type "Exif" in iinf.
bool FindExifItem(const TByteView& file, const TIsoBox& iinf, uint32_t& item) {
    uint8_t version = 0;
    if (!file.U8(iinf.Payload, version)) return false;
    size_t at = iinf.Payload + 4 + (version == 0 ? 2 : 4);
    for (int entries = 0; at < iinf.End && entries < 65536; ++entries) {
        TIsoBox infe;
        if (!ReadIsoBox(file, at, iinf.End, infe)) return false;
        uint8_t v = 0;
        if (infe.Is("infe") && file.U8(infe.Payload, v) && v >= 2) {
            size_t p = infe.Payload + 4;
            uint32_t id = 0;
            uint16_t id16 = 0;
            if (v == 2 ? file.U16BE(p, id16) : file.U32BE(p, id)) {
                if (v == 2) id = id16;
                p += (v == 2 ? 2 : 4) + 2;  // the id and the protection index
                if (file.Matches(p, "Exif", 4)) {
                    item = id;
                    return true;
                }
            }
        }
        at = infe.End;
    }
    return false;
}

// The file range of the item through iloc: one extent, stored in the file.
bool LocateItem(const TByteView& file, const TIsoBox& iloc, uint32_t item, size_t& start, size_t& size) {
    uint8_t version = 0, sizes = 0, sizes2 = 0;
    size_t at = iloc.Payload;
    if (!file.U8(at, version) || version > 2 || !file.U8(at + 4, sizes) || !file.U8(at + 5, sizes2)) return false;
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4,
                   indexSize = version == 0 ? 0 : sizes2 & 15;
    at += 6;
    uint32_t count = 0;
    uint16_t count16 = 0;
    if (version < 2 ? !file.U16BE(at, count16) : !file.U32BE(at, count)) return false;
    if (version < 2) count = count16;
    at += version < 2 ? 2 : 4;
    for (uint32_t i = 0; i < count && at < iloc.End; ++i) {
        uint32_t id = 0;
        uint16_t id16 = 0;
        if (version < 2 ? !file.U16BE(at, id16) : !file.U32BE(at, id)) return false;
        if (version < 2) id = id16;
        at += version < 2 ? 2 : 4;
        uint16_t method = 0, extents = 0;
        if (version >= 1) {
            if (!file.U16BE(at, method)) return false;
            at += 2;
        }
        uint64_t base = 0;
        at += 2;  // the data reference index
        if (!ReadSized(file, at, baseSize, base) || !file.U16BE(at, extents)) return false;
        at += 2;
        for (uint16_t e = 0; e < extents; ++e) {
            uint64_t index = 0, offset = 0, length = 0;
            if (!ReadSized(file, at, indexSize, index) || !ReadSized(file, at, offsetSize, offset) ||
                !ReadSized(file, at, lengthSize, length))
                return false;
            if (id != item) continue;
            int64_t position = 0;
            if ((method & 15) != 0 || extents != 1 || base > INT64_MAX || offset > INT64_MAX ||
                !CheckedAdd(static_cast<int64_t>(base), static_cast<int64_t>(offset), position) ||
                !RangeInside(position, static_cast<int64_t>(length), static_cast<int64_t>(file.Size())))
                return false;
            start = static_cast<size_t>(position);
            size = static_cast<size_t>(length);
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindHeifExifBlock(const TByteView& file, size_t& tiffStart, size_t& tiffSize) {
    TIsoBox meta, iinf, iloc;
    if (!FindIsoBox(file, 0, file.Size(), "meta", meta)) return false;
    const size_t children = meta.Payload + 4;  // meta is a full box
    uint32_t item = 0;
    size_t start = 0, size = 0;
    if (!FindIsoBox(file, children, meta.End, "iinf", iinf) || !FindExifItem(file, iinf, item) ||
        !FindIsoBox(file, children, meta.End, "iloc", iloc) || !LocateItem(file, iloc, item, start, size))
        return false;
    // The item's data: the TIFF header's offset past these four bytes, then the bytes.
    uint32_t headerOffset = 0;
    if (!file.U32BE(start, headerOffset) || size < 4 || headerOffset > size - 4) return false;
    tiffStart = start + 4 + headerOffset;
    tiffSize = size - 4 - headerOffset;
    return tiffSize >= 8;
}

}  // namespace orvella
