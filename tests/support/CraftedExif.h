#pragma once
// Pictures whose EXIF block is built to make a careless reader work hard:
// the APP1 segment filled to its largest size with entries whose values all
// alias the block, and directory pointers that lead back into it. A reader
// that copies every value for every entry, and reads a directory again each
// time something points at it, spends gigabytes on one 66 KB picture.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvella::test {

struct TCraftedExif {
    enum class TLayout {
        // IFD0 holds the facts and then the aliasing entries; its next link
        // and its Exif, GPS and Interop pointers all lead back to IFD0.
        LoopBack,
        // IFD0 holds Make, Software and a pointer to an Exif directory that
        // holds DateTimeOriginal first and the aliasing entries after it: the
        // damage lies behind every fact.
        BloatedExifDirectory,
    };
    TLayout Layout = TLayout::LoopBack;
    // Each aliasing entry starts one byte further on, so that no two of them
    // point at the same bytes.
    bool DistinctRanges = false;
    // Texts without their closing 00; an empty one leaves its tag out.
    std::string Make = "Canon", Software, DateTimeOriginal = "2014:05:06 12:34:56";
};

struct TCraftedPicture {
    std::vector<uint8_t> Bytes;  // the whole picture, from FF D8 to FF D9
    size_t TiffBlockSize;        // the EXIF block after "Exif" 00 00
    size_t AliasingEntries;
};

TCraftedPicture MakeCraftedExifJpeg(const TCraftedExif& crafted);

}  // namespace orvella::test
