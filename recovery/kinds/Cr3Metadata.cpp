/*
 * Locates the CMT1 and CMT2 boxes of a CR3: the first moov box in the file, then Canon's uuid box
 * among moov's children, then CMT1 and CMT2 among that box's children.
 */
#include "recovery/kinds/Cr3Metadata.h"

#include <cstdint>

#include "recovery/kinds/IsoBoxes.h"

namespace orvella {

namespace {

constexpr uint8_t kCanonUuid[16] = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                                    0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};

// The uuid box of Canon's among moov's children.
bool FindCanonBox(const TByteView& file, const TIsoBox& moov, TIsoBox& canon) {
    for (size_t at = moov.Payload; at < moov.End;) {
        TIsoBox box;
        if (!ReadIsoBox(file, at, moov.End, box)) return false;
        // The 16-byte id follows the uuid box header, at the start of the payload.
        if (box.Is("uuid") && file.Matches(box.Payload, kCanonUuid, sizeof kCanonUuid)) {
            canon = box;
            return true;
        }
        at = box.End;
    }
    return false;
}

}  // namespace

bool FindCr3Metadata(const TByteView& file, TCr3Metadata& found) {
    TIsoBox moov, canon, cmt1, cmt2;
    if (!FindIsoBox(file, 0, file.Size(), "moov", moov) || !FindCanonBox(file, moov, canon)) return false;
    // Canon's child boxes start right after the 16-byte id.
    const size_t children = canon.Payload + sizeof kCanonUuid;
    if (!FindIsoBox(file, children, canon.End, "CMT1", cmt1)) return false;
    // Reset only once CMT1 is found, so a failure leaves found untouched; a missing CMT2 leaves
    // its fields at 0.
    found = TCr3Metadata();
    found.PrimaryStart = cmt1.Payload;
    found.PrimarySize = cmt1.End - cmt1.Payload;
    if (FindIsoBox(file, children, canon.End, "CMT2", cmt2)) {
        found.ExifStart = cmt2.Payload;
        found.ExifSize = cmt2.End - cmt2.Payload;
    }
    return true;
}

}  // namespace orvella
