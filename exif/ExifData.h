#pragma once
// The EXIF metadata of one JPEG picture: six sections of tags, the
// thumbnail, and the answers the recovery engine asks for (Make, Software,
// DateTimeOriginal). One container is loaded again and again, one picture
// after the other.

#include <array>
#include <cstdint>
#include <memory>

#include "base/Stream.h"
#include "exif/DateTimeTagValue.h"
#include "exif/ExifSection.h"
#include "exif/ExifTag.h"
#include "exif/JPEGSegment.h"
#include "exif/JpegImage.h"
#include "exif/TagBuilder.h"
#include "exif/TiffParser.h"
#include "exif/TiffTypes.h"

namespace orvella {

namespace exiftag {
constexpr uint16_t kMake = 271;
constexpr uint16_t kSoftware = 305;
constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kGPSPointer = 34853;
constexpr uint16_t kInteropPointer = 40965;
constexpr uint16_t kDateTimeOriginal = 36867;
constexpr uint16_t kSubSecTimeOriginal = 37521;
}  // namespace exiftag

class TExifData {
public:
    TExifData();
    TExifData(const TExifData&) = delete;
    TExifData& operator=(const TExifData&) = delete;

    // Loads the metadata of the JPEG picture that starts at the stream's
    // position. False (and nothing loaded) when the stream does not begin
    // with FF D8. A truncated picture raises EReadError and an EXIF block too
    // short for its header raises EInvalidTiffData; what was loaded before
    // stays, and the next load clears it. Each directory is read once, and
    // the tags cost at most the budget of TTagBuilder; a block that needs
    // more keeps the tags read first (LoadStats().Cut tells).
    bool LoadFromStream(TStream& stream);
    // Loads the metadata of a file that is itself a TIFF structure (a camera
    // RAW file) from its first byte: IFD0 as the primary section, IFD1 as the
    // thumbnail's, and the Exif, GPS and interoperability directories. magic
    // is the number its header holds in place of 42, for the makers who put
    // their own there. Raises EInvalidTiffData without such a header, like a
    // damaged EXIF block.
    void LoadFromTiffFile(TMemoryStream& file, uint16_t magic = kTiffMagic);
    // Loads the metadata of a file that keeps its primary directory and its
    // Exif directory as two TIFF structures of their own (a CR3 file): the
    // first directory of each. An empty exif stream loads the primary alone.
    // Raises as LoadFromTiffFile does; what was read before stays.
    void LoadFromTiffPair(TMemoryStream& primary, TMemoryStream& exif);

    // Empties the sections and drops the thumbnail; with clearXMP, also
    // forgets the XMP segment.
    void Clear(bool clearXMP = true);
    // No tag in any section and no thumbnail.
    bool Empty() const;

    // kind must be one of skPrimary..skMakerNote.
    TExifSection& Sections(TSectionKind kind);
    const TExifSection& Sections(TSectionKind kind) const;

    // When the picture was taken (tag 36867 of the Exif section, plus
    // SubSecTimeOriginal); missing when absent or not a valid date.
    TDateTimeTagValue DateTimeOriginal() const;

    // The load facts.
    bool ExifFound() const { return exifFound_; }
    bool XMPFound() const { return xmpFound_; }
    TTiffByteOrder ExifByteOrder() const { return exifByteOrder_; }
    // Where the EXIF block's TIFF header stood, counted from the loaded stream's start.
    int64_t TiffHeaderPosition() const { return tiffHeaderPosition_; }
    // What building the tags of the EXIF block cost, and whether the budget cut it short.
    const TTagLoadStats& LoadStats() const { return loadStats_; }
    int64_t XMPSegmentOffset() const { return xmpSegmentOffset_; }
    int64_t XMPSegmentSize() const { return xmpSegmentSize_; }
    // The XMP segment, kept undecoded; null when there is none.
    std::shared_ptr<IFoundJPEGSegment> XMPSegment() const { return xmpSegment_; }
    // The thumbnail of IFD1; null when there is none.
    const TJpegImage* Thumbnail() const { return thumbnail_.get(); }

private:
    void LoadExifBlock(TMemoryStream& payload, uint16_t magic = kTiffMagic);
    void LoadMainChain(TTiffParser& parser, TTagBuilder& tags);
    void OpenSubSection(ITiffParser& parser, TTagBuilder& tags, TSectionKind from, uint16_t pointerTag,
                        TSectionKind to);

    std::array<std::unique_ptr<TExifSection>, 6> sections_;
    std::unique_ptr<TJpegImage> thumbnail_;
    std::shared_ptr<IFoundJPEGSegment> xmpSegment_;
    bool exifFound_ = false;
    bool xmpFound_ = false;
    TTiffByteOrder exifByteOrder_ = TTiffByteOrder::boLittleEndian;
    int64_t tiffHeaderPosition_ = 0;
    int64_t xmpSegmentOffset_ = 0;
    int64_t xmpSegmentSize_ = 0;
    TTagLoadStats loadStats_;
};

}  // namespace orvella
