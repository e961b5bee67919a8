/*
 * Builds ISO base media files by hand. A HEIF's meta box names item 1 as primary and gives one
 * iloc extent that points at the mdat payload. A CR3 carries Canon's uuid box inside moov, holding
 * two little-endian single-directory TIFF blocks built by TiffOf from a field function.
 */
#include "support/BoxFiles.h"

#include "support/TiffWriter.h"

namespace orvella::test {

namespace {

constexpr uint16_t kMake = 0x010F, kSoftware = 0x0131, kDateTimeOriginal = 0x9003;

TBytes TiffOf(std::vector<TTiffField> (*fields)(const TTiffWriter&, const TExifFacts&), const TExifFacts& facts) {
    TTiffWriter w(false);
    w.Header();
    w.SetFirstDirectory(w.PutDirectory(fields(w, facts)));
    return w.Bytes;
}

std::vector<TTiffField> PrimaryFields(const TTiffWriter& w, const TExifFacts& facts) {
    // The Make falls back to Canon when the facts leave it empty.
    std::vector<TTiffField> fields = {w.Ascii(kMake, facts.Make.empty() ? "Canon" : facts.Make)};
    if (!facts.Software.empty()) fields.push_back(w.Ascii(kSoftware, facts.Software));
    return fields;
}

std::vector<TTiffField> ExifFields(const TTiffWriter& w, const TExifFacts& facts) {
    // The EXIF version entry keeps the directory non-empty even when no date is given.
    std::vector<TTiffField> fields = {w.Undefined(0x9000, {'0', '2', '3', '1'})};
    if (!facts.DateTimeOriginal.empty()) fields.push_back(w.Ascii(kDateTimeOriginal, facts.DateTimeOriginal));
    return fields;
}

}  // namespace

TBytes HeifMeta(uint32_t offset, uint32_t length) {
    // The hdlr body is version/flags, a pre_defined zero, the "pict" handler, then 12 reserved
    // bytes and an empty name's terminating zero.
    const TBytes hdlr = Box("hdlr", Concat({Be32(0), Be32(0), TextBytes("pict"), TBytes(13, 0)}));
    const TBytes pitm = Box("pitm", {0, 0, 0, 0, 0, 1});
    // Version 0, offsets and lengths of 4 bytes, no base offset; item 1 with one extent.
    const TBytes iloc = Box("iloc", Concat({Be32(0), {0x44, 0x00, 0, 1, 0, 1, 0, 0, 0, 1}, Be32(offset), Be32(length)}));
    return Box("meta", Concat({Be32(0), hdlr, pitm, iloc}));
}

TBytes MakeHeif(const TBytes& ftyp, const TBytes& mdatPayload, bool large, const TBytes& between) {
    // HeifMeta's size does not depend on its arguments, so a dummy (0, 0) call gives the size. A
    // large mdat header is 16 bytes instead of 8.
    const size_t metaSize = HeifMeta(0, 0).size(), mdatHeader = large ? 16 : 8;
    const auto dataAt = static_cast<uint32_t>(ftyp.size() + metaSize + between.size() + mdatHeader);
    const TBytes meta = HeifMeta(dataAt, static_cast<uint32_t>(mdatPayload.size()));
    return Concat({ftyp, meta, between, large ? LargeBox("mdat", mdatPayload) : Box("mdat", mdatPayload)});
}

TBytes MakeCr3(std::mt19937_64& rng, const TExifFacts& facts, size_t rawBytes) {
    const TBytes canonUuid = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0,
                              0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
    const TBytes canon = Box("uuid", Concat({canonUuid, Box("CNCV", TextBytes("CanonCR3_001/00.10.00/00.00.00")),
                                             Box("CMT1", TiffOf(PrimaryFields, facts)),
                                             Box("CMT2", TiffOf(ExifFields, facts))}));
    // Noise fills mvhd and both later uuid boxes. The raw data always goes in a 64-bit mdat.
    return Concat({Ftyp("crx ", "crx isom"), Box("moov", Concat({Box("mvhd", QuietBytes(100, rng)), canon})),
                   Box("uuid", QuietBytes(400, rng)), Box("uuid", QuietBytes(3000, rng)),
                   LargeBox("mdat", QuietBytes(rawBytes, rng))});
}

}  // namespace orvella::test
