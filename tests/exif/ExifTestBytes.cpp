/*
 * Implements the byte builders for the EXIF tests. TTiffWriter::Build lays out a TIFF block in two
 * passes: offsets first, then bytes. JpegWith wraps segments between SOI and a minimal scan. Small
 * helpers make EXIF APP1 segments, a tiny thumbnail JPEG and loaded memory streams, and read
 * fixtures from the data folder.
 */
#include "ExifTestBytes.h"

#include <filesystem>
#include <stdexcept>

#include "support/FileContents.h"

namespace orvella::test {

TByteVector TTiffWriter::Build() const {
    // Pass 1: where every directory, long value and blob goes.
    std::vector<uint32_t> ifdOffsets;
    // Directories are packed from byte 8, just after the header. Each takes a 2-byte count, 12
    // bytes per entry and a 4-byte next link. For example, one IFD with two entries spans 8 to 38,
    // and its first long value lands at 38.
    uint32_t at = 8;
    for (const auto& ifd : ifds_) {
        ifdOffsets.push_back(at);
        at += 2 + 12 * static_cast<uint32_t>(ifd.size()) + 4;
    }
    std::vector<std::vector<uint32_t>> valueOffsets(ifds_.size());
    for (size_t i = 0; i < ifds_.size(); ++i)
        for (const auto& item : ifds_[i]) {
            // Every item gets a slot, so index k lines up with entry k in pass 2. Only values
            // longer than four bytes advance the offset.
            valueOffsets[i].push_back(at);
            if (item.value.size() > 4) at += static_cast<uint32_t>(item.value.size());
        }
    std::vector<uint32_t> blobOffsets;
    for (const auto& blob : blobs_) {
        blobOffsets.push_back(at);
        at += static_cast<uint32_t>(blob.size());
    }

    // Pass 2: write.
    TBytes out(bigEndian_);
    // With no directories the header's first-directory offset is 0.
    out.TiffHeader(ifds_.empty() ? 0 : 8);
    for (size_t i = 0; i < ifds_.size(); ++i) {
        out.U16(static_cast<uint16_t>(ifds_[i].size()));
        for (size_t k = 0; k < ifds_[i].size(); ++k) {
            const TItem& item = ifds_[i][k];
            out.U16(item.tag).U16(item.type).U32(item.count);
            // A directory pointer wins over a blob pointer, which wins over an out-of-line value.
            // Values of four bytes or fewer go inline, left-justified and zero-padded.
            if (item.targetIfd >= 0)
                out.U32(ifdOffsets[static_cast<size_t>(item.targetIfd)]);
            else if (item.blob >= 0)
                out.U32(blobOffsets[static_cast<size_t>(item.blob)]);
            else if (item.value.size() > 4)
                out.U32(valueOffsets[i][k]);
            else
                out.Raw(item.value).Fill(4 - item.value.size());
        }
        uint32_t link = 0;
        for (auto [from, to] : links_)
            if (from == static_cast<int>(i)) link = ifdOffsets[static_cast<size_t>(to)];
        out.U32(link);
    }
    // Long values and blobs must be written in the same order pass 1 counted them, or the offsets
    // would point at the wrong bytes.
    for (const auto& ifd : ifds_)
        for (const auto& item : ifd)
            if (item.value.size() > 4) out.Raw(item.value);
    for (const auto& blob : blobs_) out.Raw(blob);
    return out;
}

TByteVector JpegWith(const std::vector<TSegment>& segments) {
    TBytes out(true);
    out.U8(0xFF).U8(0xD8);
    for (const auto& s : segments) {
        // Segment lengths are big-endian and include the two length bytes themselves.
        out.U8(0xFF).U8(s.marker).U16(static_cast<uint16_t>(s.payload.size() + 2)).Raw(s.payload);
    }
    // SOS header for one component, then scan data with a stuffed FF 00.
    out.Raw({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
    out.Raw({0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD9});
    return out;
}

TSegment ExifSegment(const TByteVector& tiffBlock) {
    TBytes payload;
    payload.Text(std::string("Exif\0\0", 6)).Raw(tiffBlock);
    return {0xE1, payload};
}

TByteVector TinyJpeg() {
    TBytes frame(true);
    frame.U8(8).U16(8).U16(8).U8(1).U8(1).U8(0x11).U8(0);  // 8-bit, 8x8, one component
    return JpegWith({{0xC0, frame}});
}

void Load(TMemoryStream& stream, const TByteVector& bytes) { stream.LoadFromBytes(bytes.data(), bytes.size()); }

TByteVector ReadFixture(const std::string& name) {
    const std::string path = std::string(ORVELLA_TEST_DATA) + "/exif/" + name;
    // A missing file throws std::runtime_error naming the full path instead of yielding no bytes.
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing fixture " + path);
    return ReadBytes(path);
}

}  // namespace orvella::test
