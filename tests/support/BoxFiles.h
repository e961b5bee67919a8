#pragma once
// Files of the ISO base media format (boxes) and Fujifilm's RAF, built by
// hand for the tests of their length finders and of the scan.

#include <cstdint>
#include <random>
#include <string>

#include "support/JpegBuilder.h"

namespace orvella::test {

inline TBytes Be32(uint64_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline TBytes TextBytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

inline TBytes Box(const std::string& type, const TBytes& payload) {
    return Concat({Be32(8 + payload.size()), TextBytes(type), payload});
}
// The 64-bit form: size 1, the type, then the whole box's size in 64 bits
// (declared, when given, in place of the true one).
inline TBytes LargeBox(const std::string& type, const TBytes& payload, uint64_t declared = 0) {
    const uint64_t size = declared ? declared : 16 + payload.size();
    return Concat({Be32(1), TextBytes(type), Be32(size >> 32), Be32(size & 0xFFFFFFFF), payload});
}
inline TBytes Ftyp(const std::string& major, const std::string& compatible) {
    return Box("ftyp", Concat({TextBytes(major), Be32(0), TextBytes(compatible)}));
}

// A meta box whose one item, 1, is the primary picture, its data the length
// bytes at offset in the file.
TBytes HeifMeta(uint32_t offset, uint32_t length);
// A HEIF file: ftyp, meta, the boxes given, and an mdat (of the 64-bit form
// when large) whose payload is the primary item's data.
TBytes MakeHeif(const TBytes& ftyp, const TBytes& mdatPayload, bool large = false, const TBytes& between = {});

// A CR3: ftyp; moov holding Canon's uuid box with CMT1 (IFD0: Make, and
// Software when given) and CMT2 (the EXIF directory: DateTimeOriginal when
// given); the XMP and preview uuid boxes; the raw data in an mdat of the
// 64-bit form. The Make is Canon unless facts name one.
TBytes MakeCr3(std::mt19937_64& rng, const TExifFacts& facts = {}, size_t rawBytes = 20000);

// A RAF: the signature, version, camera id and name, then the directory of
// JPEG preview, CFA header and CFA data (start and length each, big-endian).
// cfaLengthDeclared, when given, replaces the CFA data's true length.
inline TBytes MakeRaf(std::mt19937_64& rng, const TBytes& jpeg, uint32_t cfaLengthDeclared = 0) {
    const TBytes cfaHeader = QuietBytes(200, rng), cfa = QuietBytes(30000, rng);
    const TBytes header = Concat({TextBytes("FUJIFILMCCD-RAW 0201FF383501"), TextBytes("X-T5"), TBytes(28, 0),
                                  TextBytes("0100"), TBytes(20, 0)});
    const uint32_t jpegAt = 0x6C, cfaHeaderAt = jpegAt + static_cast<uint32_t>(jpeg.size()),
                   cfaAt = cfaHeaderAt + static_cast<uint32_t>(cfaHeader.size());
    return Concat({header, Be32(jpegAt), Be32(jpeg.size()), Be32(cfaHeaderAt), Be32(cfaHeader.size()), Be32(cfaAt),
                   Be32(cfaLengthDeclared ? cfaLengthDeclared : cfa.size()), jpeg, cfaHeader, cfa});
}

}  // namespace orvella::test
