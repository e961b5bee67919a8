/*
 * Gives each picture kind the file name extension its saved file gets.
 */
#include "recovery/kinds/PictureKind.h"

namespace orvella {

const char* PictureKindExtension(TPictureKind kind) {
    switch (kind) {
        case TPictureKind::Jpeg: return "jpg";
        case TPictureKind::Cr2: return "cr2";
        case TPictureKind::Nef: return "nef";
        case TPictureKind::Arw: return "arw";
        case TPictureKind::Dng: return "dng";
        case TPictureKind::Orf: return "orf";
        case TPictureKind::Rw2: return "rw2";
        case TPictureKind::Pef: return "pef";
        case TPictureKind::Raf: return "raf";
        case TPictureKind::Cr3: return "cr3";
        case TPictureKind::Heic: return "heic";
        case TPictureKind::Avif: return "avif";
        // None breaks out of the switch to the shared return below, as does any value outside the
        // enumeration, and both get the empty extension.
        case TPictureKind::None: break;
    }
    return "";
}

}  // namespace orvella
