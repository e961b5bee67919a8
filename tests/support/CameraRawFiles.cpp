#include "support/CameraRawFiles.h"

#include <stdexcept>

#include "support/TiffWriter.h"

namespace orvella::test {

namespace {

namespace tag {
constexpr uint16_t kNewSubfileType = 0x00FE, kCompression = 0x0103,
                   kMake = 0x010F, kStripOffsets = 0x0111, kStripByteCounts = 0x0117, kSoftware = 0x0131,
                   kTileOffsets = 0x0144, kTileByteCounts = 0x0145, kSubIfds = 0x014A, kJpegOffset = 0x0201,
                   kJpegLength = 0x0202, kExifIfd = 0x8769, kDateTimeOriginal = 0x9003, kMakerNote = 0x927C,
                   kDngVersion = 0xC612, kDngPrivateData = 0xC634;
}  // namespace tag
constexpr uint16_t kIfdType = 13;

// A MakerNote's leading bytes, with room for what follows (which also keeps
// g++ 12 from a false out-of-bounds warning on growing a short vector).
TBytes Prefix(std::initializer_list<uint8_t> bytes) {
    TBytes out;
    out.reserve(1 << 16);
    out.insert(out.end(), bytes);
    return out;
}

struct TBuild {
    TTiffWriter& w;
    std::mt19937_64& rng;
    const TExifFacts& facts;
    size_t rawBytes;
    TCameraRaw& out;

    TBytes Preview(size_t entropy) {
        TBytes jpeg = MakeJpeg(TStartSegment::Exif, entropy, rng);
        out.Previews.push_back(jpeg);
        return jpeg;
    }
    TBytes Raw(size_t n) { return QuietBytes(n, rng); }
    // IFD0's facts beside the entries given.
    std::vector<TTiffField> WithFacts(const std::string& make, std::vector<TTiffField> fields) {
        fields.push_back(w.Ascii(tag::kMake, facts.Make.empty() ? make : facts.Make));
        if (!facts.Software.empty()) fields.push_back(w.Ascii(tag::kSoftware, facts.Software));
        return fields;
    }
    // The EXIF directory, with a MakerNote block put before it when given.
    uint32_t Exif(const TBytes& makerNote = {}, uint32_t makerNoteAt = 0) {
        std::vector<TTiffField> fields;
        if (!facts.DateTimeOriginal.empty()) fields.push_back(w.Ascii(tag::kDateTimeOriginal, facts.DateTimeOriginal));
        if (!makerNote.empty())
            fields.push_back(TTiffWriter::At(tag::kMakerNote, 7, static_cast<uint32_t>(makerNote.size()), makerNoteAt));
        fields.push_back(w.Undefined(0x9000, {'0', '2', '3', '1'}));  // the EXIF version: never an empty directory
        return w.PutDirectory(fields);
    }
};

TTiffField Strips(const TTiffWriter& w, uint32_t at, size_t size, bool offsets) {
    return offsets ? w.Long(tag::kStripOffsets, {at}) : w.Long(tag::kStripByteCounts, {static_cast<uint32_t>(size)});
}

// IFD0 holds a large JPEG in a strip, IFD1 a small one, IFD2 an RGB strip and
// IFD3 the raw image, which the header names too; the EXIF directory holds
// Canon's MakerNote, a plain directory counting from the header.
void Cr2(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header();
    w.Bytes.insert(w.Bytes.end(), {'C', 'R', 2, 0, 0, 0, 0, 0});
    const TBytes big = b.Preview(6000), small = b.Preview(1500), rgb = b.Raw(3000), raw = b.Raw(b.rawBytes);
    const uint32_t noteAt = w.Here();
    TTiffWriter note(false, noteAt);
    note.PutDirectory({note.Short(0x0001, {1, 2, 3, 4}), note.Undefined(0x0010, b.Raw(200))});
    w.Put(note.Bytes);
    const uint32_t exif = b.Exif(note.Bytes, noteAt);
    const uint32_t bigAt = w.Put(big), smallAt = w.Put(small), rgbAt = w.Put(rgb), rawAt = w.Put(raw);
    const uint32_t ifd3 = w.PutDirectory({w.Short(tag::kCompression, {6}), Strips(w, rawAt, raw.size(), true),
                                          Strips(w, rawAt, raw.size(), false)});
    const uint32_t ifd2 = w.PutDirectory({Strips(w, rgbAt, rgb.size(), true), Strips(w, rgbAt, rgb.size(), false)}, ifd3);
    const uint32_t ifd1 = w.PutDirectory({w.Long(tag::kJpegOffset, {smallAt}),
                                          w.Long(tag::kJpegLength, {static_cast<uint32_t>(small.size())})}, ifd2);
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("Canon", {Strips(w, bigAt, big.size(), true),
                                                               Strips(w, bigAt, big.size(), false),
                                                               w.Long(tag::kExifIfd, {exif})}), ifd1);
    w.SetFirstDirectory(ifd0);
    w.PatchLong(12, ifd3);
}

// Big-endian; IFD0 a small RGB strip, SubIFDs a JPEG preview and the raw
// image, and Nikon's MakerNote: "Nikon" 00, a version, and a TIFF header of
// its own from which its offsets count, with a preview directory whose JPEG
// is the last thing in the file.
void Nef(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header();
    const TBytes rgb = b.Raw(2000), preview = b.Preview(5000), raw = b.Raw(b.rawBytes), notePreview = b.Preview(2000);
    const uint32_t rgbAt = w.Put(rgb), previewAt = w.Put(preview), rawAt = w.Put(raw);
    const uint32_t sub1 = w.PutDirectory({w.Long(tag::kNewSubfileType, {1}), w.Long(tag::kJpegOffset, {previewAt}),
                                          w.Long(tag::kJpegLength, {static_cast<uint32_t>(preview.size())})});
    const uint32_t sub2 = w.PutDirectory({w.Long(tag::kNewSubfileType, {0}), Strips(w, rawAt, raw.size(), true),
                                          Strips(w, rawAt, raw.size(), false)});
    // The MakerNote: its directory first, its preview JPEG after everything else.
    const uint32_t noteAt = w.Here();
    TTiffWriter inner(true);
    inner.Header();
    const uint32_t previewIfd = inner.PutDirectory({inner.Long(tag::kJpegOffset, {0}),
                                                    inner.Long(tag::kJpegLength, {static_cast<uint32_t>(notePreview.size())})});
    const uint32_t noteIfd = inner.PutDirectory({inner.Undefined(0x0001, {'0', '2', '1', '0'}),
                                                 TTiffWriter::At(0x0011, kIfdType, 1, previewIfd)});
    inner.SetFirstDirectory(noteIfd);
    TBytes note = Prefix({'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0});
    note.insert(note.end(), inner.Bytes.begin(), inner.Bytes.end());
    w.Put(note);
    const uint32_t exif = b.Exif(note, noteAt);
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("NIKON CORPORATION",
                                                     {w.Long(tag::kNewSubfileType, {1}), Strips(w, rgbAt, rgb.size(), true),
                                                      Strips(w, rgbAt, rgb.size(), false), w.Long(tag::kSubIfds, {sub1, sub2}),
                                                      w.Long(tag::kExifIfd, {exif})}));
    w.SetFirstDirectory(ifd0);
    const uint32_t notePreviewAt = w.Put(notePreview);
    w.PatchLong(noteAt + 10 + inner.FieldPosition(previewIfd, 0), notePreviewAt - (noteAt + 10));
}

// IFD0 a JPEG preview and Sony's SR2 private directory (through the DNG
// private data tag), whose encrypted block is the last thing in the file;
// the raw image in a SubIFD; Sony's MakerNote in the EXIF directory.
void Arw(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header();
    const TBytes preview = b.Preview(5000), raw = b.Raw(b.rawBytes), sr2 = b.Raw(3000);
    const uint32_t previewAt = w.Put(preview), rawAt = w.Put(raw);
    const uint32_t sub = w.PutDirectory({w.Long(tag::kNewSubfileType, {0}), Strips(w, rawAt, raw.size(), true),
                                         Strips(w, rawAt, raw.size(), false)});
    const uint32_t noteAt = w.Here();
    TTiffWriter note(false, noteAt);
    note.Bytes = Prefix({'S', 'O', 'N', 'Y', ' ', 'D', 'S', 'C', ' ', 0, 0, 0});
    note.PutDirectory({note.Undefined(0x2001, b.Raw(100)), note.Short(0xB020, {1})});
    w.Put(note.Bytes);
    const uint32_t exif = b.Exif(note.Bytes, noteAt);
    const uint32_t sr2Ifd = w.PutDirectory({w.Long(0x7200, {0}), w.Long(0x7201, {static_cast<uint32_t>(sr2.size())}),
                                            w.Long(0x7221, {0x1234})});
    const TBytes privateData = w.U32s({sr2Ifd});
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("SONY", {w.Long(tag::kNewSubfileType, {1}),
                                                              w.Long(tag::kJpegOffset, {previewAt}),
                                                              w.Long(tag::kJpegLength, {static_cast<uint32_t>(preview.size())}),
                                                              w.Long(tag::kSubIfds, {sub}), w.Long(tag::kExifIfd, {exif}),
                                                              {tag::kDngPrivateData, 1, 4, privateData}}));
    w.SetFirstDirectory(ifd0);
    const uint32_t sr2At = w.Put(sr2);
    w.PatchLong(w.FieldPosition(sr2Ifd, 0), sr2At);
}

// IFD0 a small preview in a strip, the DNG version and two SubIFDs: the raw
// image in tiles, the last of which ends the file, and a JPEG preview.
void Dng(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header();
    const TBytes thumb = b.Raw(1200), preview = b.Preview(4000);
    const uint32_t thumbAt = w.Put(thumb), previewAt = w.Put(preview);
    std::vector<uint32_t> tileAt, tileSize;
    const size_t tile = b.rawBytes / 4;
    for (int i = 0; i < 4; ++i) {
        tileAt.push_back(i < 3 ? w.Put(b.Raw(tile)) : 0);  // the last tile comes after the directories
        tileSize.push_back(static_cast<uint32_t>(tile));
    }
    const uint32_t rawIfd = w.PutDirectory({w.Long(tag::kNewSubfileType, {0}), w.Long(tag::kTileOffsets, tileAt),
                                            w.Long(tag::kTileByteCounts, tileSize)});
    const uint32_t previewIfd = w.PutDirectory({w.Long(tag::kNewSubfileType, {1}), w.Short(tag::kCompression, {7}),
                                                Strips(w, previewAt, preview.size(), true),
                                                Strips(w, previewAt, preview.size(), false)});
    const uint32_t exif = b.Exif();
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("Google", {w.Long(tag::kNewSubfileType, {1}),
                                                                Strips(w, thumbAt, thumb.size(), true),
                                                                Strips(w, thumbAt, thumb.size(), false),
                                                                {tag::kDngVersion, 1, 4, {1, 4, 0, 0}},
                                                                w.Long(tag::kSubIfds, {rawIfd, previewIfd}),
                                                                w.Long(tag::kExifIfd, {exif})}));
    w.SetFirstDirectory(ifd0);
    const uint32_t lastTile = w.Put(b.Raw(tile));
    const uint32_t offsetsArray = w.LongAt(w.FieldPosition(rawIfd, 1));
    w.PatchLong(offsetsArray + 12, lastTile);
}

// "IIRO": IFD0 holds the raw image in a strip; Olympus's MakerNote ("OLYMPUS"
// 00 "II" 03 00, offsets counting from its own start) has a CameraSettings
// directory whose preview JPEG is the last thing in the file.
void Orf(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header(0x4F52);
    const TBytes raw = b.Raw(b.rawBytes), preview = b.Preview(4000);
    const uint32_t rawAt = w.Put(raw);
    const uint32_t noteAt = w.Here();
    TTiffWriter note(false);
    note.Bytes = Prefix({'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0});
    note.Bytes.resize(12 + 2 + 2 * 12 + 4, 0);  // room for the main directory, written below
    const uint32_t settings = note.PutDirectory({note.Long(0x0101, {0}),
                                                 note.Long(0x0102, {static_cast<uint32_t>(preview.size())})});
    TTiffWriter head(false);
    head.Bytes = Prefix({'O', 'L', 'Y', 'M', 'P', 'U', 'S', 0, 'I', 'I', 3, 0});
    head.PutDirectory({head.Undefined(0x0000, {'0', '1', '0', '0'}), TTiffWriter::At(0x2020, kIfdType, 1, settings)});
    std::copy(head.Bytes.begin(), head.Bytes.end(), note.Bytes.begin());
    w.Put(note.Bytes);
    const uint32_t exif = b.Exif(note.Bytes, noteAt);
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("OLYMPUS IMAGING CORP.", {Strips(w, rawAt, raw.size(), true),
                                                                              Strips(w, rawAt, raw.size(), false),
                                                                              w.Long(tag::kExifIfd, {exif})}));
    w.SetFirstDirectory(ifd0);
    const uint32_t previewAt = w.Put(preview);
    w.PatchLong(noteAt + note.FieldPosition(settings, 0), previewAt - noteAt);
}

// "IIU" 00, IFD0 at 0x18: the raw image in a strip after the JPEG Panasonic
// keeps as a value of tag 0x2E (its EXIF lives in that JPEG).
void Rw2(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header(0x55);
    w.Bytes.resize(0x18, 0);
    const TBytes preview = b.Preview(5000), raw = b.Raw(b.rawBytes);
    const uint32_t ifd0At = w.Here();
    const uint32_t rawAt = ifd0At + 0x400 + static_cast<uint32_t>(preview.size());  // after IFD0 and its values
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("Panasonic", {w.Undefined(0x002E, preview),
                                                                  Strips(w, rawAt, raw.size(), true),
                                                                  Strips(w, rawAt, raw.size(), false),
                                                                  w.Long(0x0118, {rawAt})}));
    w.SetFirstDirectory(ifd0);
    if (w.Bytes.size() > rawAt) throw std::logic_error("RW2 fixture: IFD0 grew past its room");
    w.Bytes.resize(rawAt, 0);
    w.Bytes.insert(w.Bytes.end(), raw.begin(), raw.end());
}

// Big-endian, IFD0 holds the raw image (a full-resolution image by its
// subfile type); IFD1 a thumbnail JPEG; the MakerNote "AOC" 00 "MM" names
// the large preview, which ends the file, by start and length counted from
// the header.
void Pef(TBuild& b) {
    TTiffWriter& w = b.w;
    w.Header();
    const TBytes thumb = b.Preview(1000), raw = b.Raw(b.rawBytes), preview = b.Preview(6000);
    const uint32_t thumbAt = w.Put(thumb), rawAt = w.Put(raw);
    const uint32_t noteAt = w.Here();
    TTiffWriter note(true, noteAt);
    note.Bytes = Prefix({'A', 'O', 'C', 0, 'M', 'M'});
    const uint32_t noteIfd = note.PutDirectory({note.Short(0x0001, {1}), note.Long(0x0003, {static_cast<uint32_t>(preview.size())}),
                                                note.Long(0x0004, {0})});
    w.Put(note.Bytes);
    const uint32_t exif = b.Exif(note.Bytes, noteAt);
    const uint32_t ifd1 = w.PutDirectory({w.Long(tag::kJpegOffset, {thumbAt}),
                                          w.Long(tag::kJpegLength, {static_cast<uint32_t>(thumb.size())})});
    const uint32_t ifd0 = w.PutDirectory(b.WithFacts("PENTAX", {w.Long(tag::kNewSubfileType, {0}),
                                                               Strips(w, rawAt, raw.size(), true),
                                                               Strips(w, rawAt, raw.size(), false),
                                                               w.Long(tag::kExifIfd, {exif})}), ifd1);
    w.SetFirstDirectory(ifd0);
    const uint32_t previewAt = w.Put(preview);
    w.PatchLong(noteAt + note.FieldPosition(noteIfd, 2), previewAt);
}

}  // namespace

TCameraRaw MakeCameraRaw(TPictureKind kind, std::mt19937_64& rng, const TExifFacts& facts, size_t rawBytes) {
    TCameraRaw out;
    TTiffWriter w(kind == TPictureKind::Nef || kind == TPictureKind::Pef);
    TBuild b{w, rng, facts, rawBytes, out};
    switch (kind) {
        case TPictureKind::Cr2: Cr2(b); break;
        case TPictureKind::Nef: Nef(b); break;
        case TPictureKind::Arw: Arw(b); break;
        case TPictureKind::Dng: Dng(b); break;
        case TPictureKind::Orf: Orf(b); break;
        case TPictureKind::Rw2: Rw2(b); break;
        case TPictureKind::Pef: Pef(b); break;
        default: throw std::invalid_argument("not a TIFF-based RAW kind");
    }
    out.Bytes = std::move(w.Bytes);
    return out;
}

const std::vector<TPictureKind>& TiffRawKinds() {
    static const std::vector<TPictureKind> kinds = {TPictureKind::Cr2, TPictureKind::Nef, TPictureKind::Arw,
                                                    TPictureKind::Dng, TPictureKind::Orf, TPictureKind::Rw2,
                                                    TPictureKind::Pef};
    return kinds;
}

}  // namespace orvella::test
