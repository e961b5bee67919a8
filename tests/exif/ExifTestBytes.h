#pragma once
// Small builders for byte fixtures: raw bytes in either order, TIFF blocks
// laid out from a list of directories, and JPEG pictures around segments.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Stream.h"

namespace orvella::test {

using TByteVector = std::vector<uint8_t>;

// Appends numbers and text in one byte order.
class TBytes {
public:
    explicit TBytes(bool bigEndian = false) : bigEndian_(bigEndian) {}

    TBytes& U8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    TBytes& U16(uint16_t v) { return Number(v, 2); }
    TBytes& U32(uint32_t v) { return Number(v, 4); }
    TBytes& Text(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    TBytes& Raw(const TByteVector& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    TBytes& Fill(size_t count, uint8_t value = 0) {
        bytes_.insert(bytes_.end(), count, value);
        return *this;
    }
    // "II*\0" or "MM\0*" and the first-directory offset.
    TBytes& TiffHeader(uint32_t firstDirectory = 8) {
        Text(bigEndian_ ? "MM" : "II");
        U16(42);
        return U32(firstDirectory);
    }
    // One 12-byte directory entry.
    TBytes& Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueOrOffset) {
        return U16(tag).U16(type).U32(count).U32(valueOrOffset);
    }
    // An inline entry whose four value bytes are given as they stand in the file.
    TBytes& InlineEntry(uint16_t tag, uint16_t type, uint32_t count, const std::string& fourBytes) {
        U16(tag).U16(type).U32(count);
        return Text(fourBytes.substr(0, 4)).Fill(4 - std::min<size_t>(4, fourBytes.size()));
    }

    size_t Size() const { return bytes_.size(); }
    const TByteVector& Get() const { return bytes_; }
    operator TByteVector() const { return bytes_; }

private:
    TBytes& Number(uint32_t v, int width) {
        uint8_t b[4];
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian_ ? (width - 1 - i) * 8 : i * 8;
            b[i] = static_cast<uint8_t>(v >> shift);
        }
        bytes_.insert(bytes_.end(), b, b + width);
        return *this;
    }
    bool bigEndian_;
    TByteVector bytes_;
};

// Lays out a TIFF block: header, the directories in the order they were
// made, then every value longer than four bytes and every blob.
class TTiffWriter {
public:
    explicit TTiffWriter(bool bigEndian = false) : bigEndian_(bigEndian) {}

    int NewIfd() {
        ifds_.emplace_back();
        return static_cast<int>(ifds_.size()) - 1;
    }
    // fileBytes: the value as it stands in the file (already in the block's order).
    void Add(int ifd, uint16_t tag, uint16_t type, uint32_t count, const TByteVector& fileBytes) {
        ifds_[static_cast<size_t>(ifd)].push_back({tag, type, count, fileBytes, -1, -1});
    }
    void Ascii(int ifd, uint16_t tag, const std::string& textWithNuls) {
        Add(ifd, tag, 2, static_cast<uint32_t>(textWithNuls.size()), TByteVector(textWithNuls.begin(), textWithNuls.end()));
    }
    void Shorts(int ifd, uint16_t tag, const std::vector<uint16_t>& values) {
        TBytes b(bigEndian_);
        for (auto v : values) b.U16(v);
        Add(ifd, tag, 3, static_cast<uint32_t>(values.size()), b);
    }
    void Longs(int ifd, uint16_t tag, const std::vector<uint32_t>& values, uint16_t type = 4) {
        TBytes b(bigEndian_);
        for (auto v : values) b.U32(v);
        const size_t perValue = (type == 5 || type == 10) ? 2 : 1;  // a RATIONAL is two LONGs
        Add(ifd, tag, type, static_cast<uint32_t>(values.size() / perValue), b);
    }
    // A LONG (or other type) holding the offset of another directory.
    void Pointer(int ifd, uint16_t tag, int targetIfd, uint16_t type = 4) {
        ifds_[static_cast<size_t>(ifd)].push_back({tag, type, 1, {}, targetIfd, -1});
    }
    // A LONG holding the offset of bytes placed at the end of the block.
    void BlobPointer(int ifd, uint16_t tag, const TByteVector& blob) {
        blobs_.push_back(blob);
        ifds_[static_cast<size_t>(ifd)].push_back({tag, 4, 1, {}, -1, static_cast<int>(blobs_.size()) - 1});
    }
    void Link(int from, int to) { links_.push_back({from, to}); }

    TByteVector Build() const;

private:
    struct TItem {
        uint16_t tag, type;
        uint32_t count;
        TByteVector value;
        int targetIfd;
        int blob;
    };
    bool bigEndian_;
    std::vector<std::vector<TItem>> ifds_;
    std::vector<TByteVector> blobs_;
    std::vector<std::pair<int, int>> links_;
};

// A JPEG segment: marker and payload.
struct TSegment {
    uint8_t marker;
    TByteVector payload;
};

// FF D8, the segments, an SOS header, a few bytes of scan data and FF D9.
TByteVector JpegWith(const std::vector<TSegment>& segments);
// An APP1 segment holding "Exif" 00 00 and the block.
TSegment ExifSegment(const TByteVector& tiffBlock);
// A tiny but well-formed JPEG header (SOI, DQT-free SOF0 of 8x8, SOS, data, EOI).
TByteVector TinyJpeg();

// A memory stream holding a copy of the bytes, positioned at 0.
void Load(TMemoryStream& stream, const TByteVector& bytes);
TByteVector ReadFixture(const std::string& name);

}  // namespace orvella::test
