#pragma once
// The kinds of picture the scan can find beside JPEG, and what a length
// finder answers about a candidate start.

#include <cstdint>

namespace orvella {

enum class TPictureKind : uint8_t { None, Jpeg, Cr2, Nef, Arw, Dng, Orf, Rw2, Pef, Raf, Cr3, Heic, Avif };

// The file name extension a saved picture of the kind gets, without its dot
// ("" for None).
const char* PictureKindExtension(TPictureKind kind);

// Why a candidate start gave no file. Every one of them ends the candidate:
// its bytes are searched on as usual.
enum class TCandidateFault : uint8_t {
    None,
    NoSignature,    // the bytes are not the start of a picture of a kind looked for
    OutsideBound,   // an offset or length reaches past the bounded size (or the data)
    Loop,           // a directory is reached a second time
    Overflow,       // a count or size does not fit the arithmetic
    TooMany,        // more directories, entries, values or boxes than any real file has
    Malformed,      // a structure that contradicts itself (counts that differ, a box too small)
    UnknownLength,  // the structure holds but does not tell where the file ends
};

struct TFoundLength {
    TPictureKind Kind = TPictureKind::None;
    uint64_t Length = 0;
    TCandidateFault Fault = TCandidateFault::NoSignature;

    bool Found() const { return Fault == TCandidateFault::None && Length != 0; }
};

}  // namespace orvella
