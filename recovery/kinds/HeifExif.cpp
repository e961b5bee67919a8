/*
 * Finds the TIFF block of a HEIF file's Exif item by walking from the first meta box to its iinf
 * child, which names the Exif item's id. The iloc child then gives that item's single extent, and
 * the four-byte header offset at the extent's start points to the TIFF header.
 */
#include "recovery/kinds/HeifExif.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/SafeOffset.h"
#include "recovery/kinds/HeifItems.h"
#include "recovery/kinds/IsoBoxes.h"

namespace orvella {

namespace {

// The item id of type "Exif" in iinf.
bool FindExifItem(const TByteView& file, const TIsoBox& iinf, uint32_t& item) {
    uint8_t version = 0;
    if (!file.U8(iinf.Payload, version)) return false;
    // Skips the full box's version and flags, then the entry count, which is 16 bits in version 0
    // and 32 bits otherwise.
    size_t at = iinf.Payload + 4 + (version == 0 ? 2 : 4);
    // At most 65536 entries are looked at, which bounds the work on a crafted iinf.
    for (int entries = 0; at < iinf.End && entries < 65536; ++entries) {
        TIsoBox infe;
        if (!ReadIsoBox(file, at, iinf.End, infe)) return false;
        uint8_t v = 0;
        // Only infe versions 2 and up carry an item type; older entries are passed over.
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

// The file range of the item: one extent, stored in the file.
bool LocateItem(const TByteView& file, const TIsoBox& iloc, uint32_t item, size_t& start, size_t& size) {
    std::vector<TItemExtent> extents;
    // Accepted only as a single extent with method 0, counted from the file's start, that lies
    // wholly inside file.
    if (!ItemExtents(file, iloc, item, extents) || extents.size() != 1 || extents[0].Method != 0 ||
        extents[0].Offset > INT64_MAX || extents[0].Length > INT64_MAX ||
        !RangeInside(static_cast<int64_t>(extents[0].Offset), static_cast<int64_t>(extents[0].Length),
                     static_cast<int64_t>(file.Size())))
        return false;
    start = static_cast<size_t>(extents[0].Offset);
    size = static_cast<size_t>(extents[0].Length);
    return true;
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
    // Size is checked before the subtraction so size - 4 cannot wrap: with size 100 and offset 6,
    // the block starts 10 bytes into the item and holds 90.
    if (!file.U32BE(start, headerOffset) || size < 4 || headerOffset > size - 4) return false;
    tiffStart = start + 4 + headerOffset;
    tiffSize = size - 4 - headerOffset;
    return tiffSize >= 8;
}

}  // namespace orvella
