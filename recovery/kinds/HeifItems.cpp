/*
 * Parses the iloc and pitm boxes of a HEIF meta box. ReadSized and ReadId read iloc's
 * variable-width fields, and ItemExtents walks iloc's entries to gather one item's extents.
 * PrimaryItemInside combines pitm and iloc to check that the primary item's file-based extents
 * stay inside a file length.
 */
#include "recovery/kinds/HeifItems.h"

#include "base/SafeOffset.h"

namespace orvella {

namespace {

// An unsigned number of 0, 4 or 8 bytes, as iloc sizes its fields.
bool ReadSized(const TByteView& bytes, size_t& at, unsigned size, uint64_t& value) {
    value = 0;
    // A zero-width field is absent: value stays 0 and at does not move.
    if (size == 0) return true;
    uint32_t v32 = 0;
    if (size == 4 && bytes.U32BE(at, v32)) {
        value = v32;
    } else if (!(size == 8 && bytes.U64BE(at, value))) {
        return false;
    }
    at += size;
    return true;
}

// A 16-bit number in the box's versions below 2 (or below 1), else 32 bits.
bool ReadId(const TByteView& bytes, size_t& at, bool wide, uint32_t& value) {
    uint16_t value16 = 0;
    if (wide ? !bytes.U32BE(at, value) : !bytes.U16BE(at, value16)) return false;
    if (!wide) value = value16;
    at += wide ? 4 : 2;
    return true;
}

}  // namespace

bool ItemExtents(const TByteView& bytes, const TIsoBox& iloc, uint32_t item, std::vector<TItemExtent>& extents) {
    uint8_t version = 0, sizes = 0, sizes2 = 0;
    size_t at = iloc.Payload;
    // After the version byte and three flag bytes, two bytes pack the four field widths as
    // nibbles.
    if (!bytes.U8(at, version) || version > 2 || !bytes.U8(at + 4, sizes) || !bytes.U8(at + 5, sizes2)) return false;
    const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = sizes2 >> 4,
                   indexSize = version == 0 ? 0 : sizes2 & 15;
    at += 6;
    uint32_t count = 0;
    if (!ReadId(bytes, at, version == 2, count)) return false;
    for (uint32_t i = 0; i < count && at < iloc.End; ++i) {
        uint32_t id = 0;
        uint16_t method = 0, extentCount = 0;
        if (!ReadId(bytes, at, version == 2, id)) return false;
        if (version >= 1) {
            if (!bytes.U16BE(at, method)) return false;
            at += 2;
        }
        uint64_t base = 0;
        at += 2;  // the data reference index
        if (!ReadSized(bytes, at, baseSize, base) || !bytes.U16BE(at, extentCount)) return false;
        at += 2;
        for (uint16_t e = 0; e < extentCount; ++e) {
            uint64_t index = 0, offset = 0, length = 0;
            if (!ReadSized(bytes, at, indexSize, index) || !ReadSized(bytes, at, offsetSize, offset) ||
                !ReadSized(bytes, at, lengthSize, length))
                return false;
            // Other items' extents are still parsed so that at moves on to the next entry.
            if (id != item) continue;
            int64_t position = 0;
            // The position is refused when base or offset exceeds INT64_MAX or when CheckedAdd
            // reports that their sum does not fit.
            if (base > INT64_MAX || offset > INT64_MAX ||
                !CheckedAdd(static_cast<int64_t>(base), static_cast<int64_t>(offset), position))
                return false;
            // Only the low four bits hold the construction method; version 0 leaves it at 0.
            extents.push_back({static_cast<uint16_t>(method & 15), static_cast<uint64_t>(position), length});
        }
        // Stops at the item's entry, so a later entry with the same id is never read.
        if (id == item) return true;
    }
    return false;
}

bool PrimaryItem(const TByteView& bytes, const TIsoBox& pitm, uint32_t& item) {
    uint8_t version = 0;
    size_t at = pitm.Payload + 4;
    // Version 0 stores a 16-bit id and later versions 32 bits; the id must end within pitm.
    return bytes.U8(pitm.Payload, version) && ReadId(bytes, at, version != 0, item) && at <= pitm.End;
}

bool PrimaryItemInside(const TByteView& metaBytes, uint64_t fileLength) {
    TIsoBox meta, pitm, iloc;
    if (!ReadIsoBox(metaBytes, 0, metaBytes.Size(), meta) || !meta.Is("meta")) return false;
    const size_t children = meta.Payload + 4;  // meta is a full box
    uint32_t item = 0;
    std::vector<TItemExtent> extents;
    if (!FindIsoBox(metaBytes, children, meta.End, "pitm", pitm) || !PrimaryItem(metaBytes, pitm, item) ||
        !FindIsoBox(metaBytes, children, meta.End, "iloc", iloc))
        return false;
    // A primary item iloc does not list has its data nowhere in the file.
    if (!ItemExtents(metaBytes, iloc, item, extents)) return false;
    if (fileLength > INT64_MAX) return false;
    for (const TItemExtent& extent : extents) {
        if (extent.Method != 0) continue;  // inside meta, or another item's data
        const auto start = static_cast<int64_t>(extent.Offset);
        // A zero length runs to the file's end, so only its offset has to lie inside: offset 100
        // with length 0 passes for a 200-byte file.
        if (extent.Length == 0 ? extent.Offset >= fileLength
                               : extent.Length > INT64_MAX ||
                                     !RangeInside(start, static_cast<int64_t>(extent.Length),
                                                  static_cast<int64_t>(fileLength)))
            return false;
    }
    return true;
}

}  // namespace orvella
