/*
 * Reads EXIF metadata from a JPEG stream or from TIFF data into one TExifSection per section kind,
 * plus a thumbnail and the raw XMP segment. Every load first resets the found flags and statistics
 * and clears the sections. It then parses the TIFF structure through LoadExifBlock: the main chain
 * fills the primary and thumbnail sections, and pointer tags found there open the Exif, GPS and
 * Interop directories. One TTagBuilder budget, sized from the bytes after the TIFF header, stops
 * reading once it is exhausted. DateTimeOriginal reads the loaded Exif section afterwards.
 */
#include "exif/ExifData.h"

#include <algorithm>
#include <stdexcept>

#include "exif/JPEGHeaderParser.h"
#include "exif/TiffParser.h"

namespace orvella {

namespace {

constexpr uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};

bool StartsWithExifSignature(TMemoryStream& payload) {
    return payload.Size() >= 6 && std::equal(kExifSignature, kExifSignature + 6, payload.Memory());
}

}  // namespace

TExifData::TExifData() {
    // The sections are made once here and stored at index kind - 1. Clear only empties them, so
    // references returned by Sections stay valid across loads.
    for (int kind = skPrimary; kind <= skMakerNote; ++kind)
        sections_[static_cast<size_t>(kind - 1)] = std::make_unique<TExifSection>(this, static_cast<TSectionKind>(kind));
}

TExifSection& TExifData::Sections(TSectionKind kind) {
    if (kind < skPrimary || kind > skMakerNote) throw std::out_of_range("no such EXIF section");
    return *sections_[static_cast<size_t>(kind - 1)];
}

const TExifSection& TExifData::Sections(TSectionKind kind) const {
    // The const overload reuses the range check of the non-const one.
    return const_cast<TExifData*>(this)->Sections(kind);
}

void TExifData::Clear(bool clearXMP) {
    thumbnail_.reset();
    for (auto& section : sections_) section->Clear();
    if (clearXMP) xmpSegment_.reset();
}

bool TExifData::Empty() const {
    for (const auto& section : sections_)
        if (section->Count() != 0) return false;
    // The XMP segment does not count, so data holding only XMP is empty.
    return thumbnail_ == nullptr || thumbnail_->Empty();
}

bool TExifData::LoadFromStream(TStream& stream) {
    exifFound_ = false;
    xmpFound_ = false;
    xmpSegmentOffset_ = 0;
    xmpSegmentSize_ = 0;
    loadStats_ = TTagLoadStats();
    Clear(true);

    const int64_t start = stream.Position();
    uint8_t soi[2];
    const size_t got = stream.Read(soi, 2);
    stream.SetPosition(start);
    // The position is restored so the JPEG parser starts at the same SOI. A stream that does not
    // begin with FF D8 returns false with everything already cleared.
    if (got != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return false;

    TJPEGHeaderParser parser(stream, MarkerSet({jpeg::kAPP1}));
    while (parser.MoveNext()) {
        std::shared_ptr<IFoundJPEGSegment> segment = parser.Current();
        // Only the first Exif segment and the first XMP segment are used, and true is returned
        // even when neither is found.
        if (!exifFound_ && segment->HoldsExif(true)) {
            exifFound_ = true;
            LoadExifBlock(segment->Data());
            // The TIFF header position found inside the segment's data is made relative to the
            // stream by adding the segment's data offset.
            tiffHeaderPosition_ += segment->DataOffset();
        } else if (!xmpFound_ && segment->HoldsXMP(true)) {
            xmpFound_ = true;
            xmpSegmentOffset_ = segment->Offset();
            xmpSegmentSize_ = segment->Data().Size();
            xmpSegment_ = std::move(segment);
        }
    }
    return true;
}

void TExifData::LoadFromTiffFile(TMemoryStream& file, uint16_t magic) {
    xmpFound_ = false;
    xmpSegmentOffset_ = 0;
    xmpSegmentSize_ = 0;
    loadStats_ = TTagLoadStats();
    Clear(true);
    file.SetPosition(0);
    exifFound_ = true;
    LoadExifBlock(file, magic);
}

void TExifData::LoadFromTiffPair(TMemoryStream& primary, TMemoryStream& exif) {
    LoadFromTiffFile(primary);
    if (exif.Size() == 0) return;
    exif.SetPosition(0);
    std::shared_ptr<TTiffParser> parser = TTiffParser::Create(exif);
    // The Exif stream gets its own budget but adds to the same loadStats_. Only the first
    // directory of its chain is read into the Exif section.
    TTagBuilder tags(*parser, TTagBuilder::BudgetFor(exif.Size() - parser->BasePosition()), loadStats_);
    TTiffParserEnumerator chain = parser->GetEnumerator();
    if (chain.MoveNext()) Sections(skExif).Load(*chain.Current(), tags);
}

void TExifData::LoadExifBlock(TMemoryStream& payload, uint16_t magic) {
    // The six-byte Exif signature is skipped when present, so both an APP1 payload and bare TIFF
    // data parse from the TIFF header.
    if (StartsWithExifSignature(payload)) payload.SetPosition(6);
    std::shared_ptr<TTiffParser> parser = TTiffParser::Create(payload, magic);
    tiffHeaderPosition_ = parser->BasePosition();
    exifByteOrder_ = parser->ByteOrder();

    TTagBuilder tags(*parser, TTagBuilder::BudgetFor(payload.Size() - parser->BasePosition()), loadStats_);
    LoadMainChain(*parser, tags);
    // The order matters. The Exif and GPS pointers are read from the primary section, so the main
    // chain must be loaded first. The Interop pointer lives in the Exif section, which is opened
    // just before it.
    OpenSubSection(*parser, tags, skPrimary, exiftag::kExifPointer, skExif);
    OpenSubSection(*parser, tags, skPrimary, exiftag::kGPSPointer, skGPS);
    OpenSubSection(*parser, tags, skExif, exiftag::kInteropPointer, skInterop);
}

void TExifData::LoadMainChain(TTiffParser& parser, TTagBuilder& tags) {
    TTiffParserEnumerator chain = parser.GetEnumerator();
    while (!tags.Exhausted() && chain.MoveNext()) {
        const auto directory = chain.Current();
        if (directory->Index() == 0) {
            Sections(skPrimary).Load(*directory, tags);
            continue;
        }
        Sections(skThumbnail).Load(*directory, tags);
        thumbnail_ = std::make_unique<TJpegImage>();
        // A thumbnail that cannot be loaded leaves thumbnail_ null, while its tags stay in the
        // thumbnail section.
        if (!directory->LoadThumbnailInto(*thumbnail_)) thumbnail_.reset();
        break;  // directories after IFD1 are not read
    }
}

void TExifData::OpenSubSection(ITiffParser& parser, TTagBuilder& tags, TSectionKind from, uint16_t pointerTag,
                               TSectionKind to) {
    // Once the budget is used up, no pointer is followed. A missing pointer tag or an unopenable
    // directory leaves the target section empty.
    if (tags.Exhausted()) return;
    TExifTag* pointer;
    std::shared_ptr<TFoundTiffDirectory> directory;
    if (Sections(from).Find(pointerTag, pointer) && parser.OpenSubDirectory(*pointer, directory))
        Sections(to).Load(*directory, tags);
}

TDateTimeTagValue TExifData::DateTimeOriginal() const {
    const TExifSection& exif = Sections(skExif);
    std::string text;
    if (!exif.TryGetTextBytes(exiftag::kDateTimeOriginal, text)) return TDateTimeTagValue::Missing();
    TDateTimeTagValue date = ReadExifDate(text);
    if (date.IsMissing()) return date;

    TExifTag* subSec;
    if (exif.Find(exiftag::kSubSecTimeOriginal, subSec) && subSec->TypeCode() == tiff::kAscii &&
        subSec->ValueCount() > 1) {
        const auto& bytes = subSec->ValueBytes();
        // The count of an ASCII value includes its terminating NUL, so ValueCount - 1 characters
        // are text. At most three are taken and padded on the right, so "5" becomes 500 ms and
        // "12345" becomes 123. Text that is not all digits leaves the date unchanged.
        std::string digits(bytes.begin(), bytes.begin() + std::min<int32_t>(3, subSec->ValueCount() - 1));
        digits.resize(3, '0');
        if (const auto milliseconds = ReadDecimalDigits(digits)) date = date.AddMilliseconds(*milliseconds);
    }
    return date;
}

}  // namespace orvella
