/*
 * Builds one JPEG whose EXIF block in APP1 is filled to its largest size. The fixed text and
 * pointer entries are counted first, and the room left decides how many aliasing entries fit. Only
 * then are the directory, text and block offsets laid out. TTextArea places the texts after the
 * directories, PutDirectory writes the little-endian directories, and the block is wrapped in a
 * picture whose other segments never change.
 */
#include "CraftedExif.h"

#include <random>

#include "JpegBuilder.h"

namespace orvella::test {

namespace {

// The segment length counts its own two bytes; "Exif" 00 00 comes first.
constexpr size_t kLargestBlock = 65535 - 2 - 6;
constexpr uint16_t kAscii = 2, kLong = 4, kUndefined = 7;

struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count, Value;
};

void PutU16(TBytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends the entry count, twelve bytes per entry and the link to the next directory, where 0 ends
// the chain.
void PutDirectory(TBytes& block, const std::vector<TEntry>& entries, uint32_t link) {
    PutU16(block, static_cast<uint16_t>(entries.size()));
    for (const TEntry& e : entries) {
        PutU16(block, e.Tag);
        PutU16(block, e.Type);
        PutU32(block, e.Count);
        PutU32(block, e.Value);
    }
    PutU32(block, link);
}

// Example: five entries take 2 + 60 + 4 = 66 bytes.
size_t DirectorySize(size_t entries) { return 2 + 12 * entries + 4; }

// The texts go after the directories; each entry points at its text (or
// holds it, when it fits in four bytes).
class TTextArea {
public:
    explicit TTextArea(uint32_t at) : at_(at) {}
    // A text of up to three characters fits with its 00 in the value field, low byte first. A
    // longer one is appended, and its entry takes at_ plus the bytes already placed, so the order
    // of the Add calls fixes each offset. Example: "Canon" becomes six bytes and goes into the
    // area.
    void Add(std::vector<TEntry>& entries, uint16_t tag, const std::string& text) {
        if (text.empty()) return;
        const std::string value = text + '\0';
        uint32_t inlineOrOffset = 0;
        if (value.size() <= 4) {
            for (size_t i = 0; i < value.size(); ++i) inlineOrOffset |= uint32_t(uint8_t(value[i])) << (8 * i);
        } else {
            inlineOrOffset = at_ + static_cast<uint32_t>(bytes_.size());
            bytes_ += value;
        }
        entries.push_back({tag, kAscii, static_cast<uint32_t>(value.size()), inlineOrOffset});
    }
    const std::string& Bytes() const { return bytes_; }

private:
    uint32_t at_;
    std::string bytes_;
};

}  // namespace

TCraftedPicture MakeCraftedExifJpeg(const TCraftedExif& crafted) {
    const bool loopBack = crafted.Layout == TCraftedExif::TLayout::LoopBack;
    // Fixed entries first, then as many aliasing entries as the segment holds.
    const size_t ifd0Fixed = (crafted.Make.empty() ? 0 : 1) + (crafted.Software.empty() ? 0 : 1) + (loopBack ? 3 : 1) +
                             (loopBack && !crafted.DateTimeOriginal.empty() ? 1 : 0);
    const size_t exifFixed = loopBack || crafted.DateTimeOriginal.empty() ? 0 : 1;
    const size_t textRoom = crafted.Make.size() + crafted.Software.size() + crafted.DateTimeOriginal.size() + 3;
    const size_t directories = loopBack ? DirectorySize(ifd0Fixed) : DirectorySize(ifd0Fixed) + DirectorySize(exifFixed);
    // The 3 in textRoom reserves one closing 00 per text. With the defaults in LoopBack, ifd0Fixed
    // = 1 + 0 + 3 + 1 = 5, directories = 66 and textRoom = 27, so aliasing = (65527 - 8 - 66 - 27)
    // / 12 = 5452.
    const size_t aliasing = (kLargestBlock - 8 - directories - textRoom) / 12;

    const uint32_t ifd0At = 8;
    // In LoopBack the aliasing entries sit in IFD0, so the texts start right after it and exifAt
    // names no directory. With the defaults that is 8 + 2 + 12 * 5457 + 4 = 65498, and the block
    // ends at 65524, within 65527.
    const uint32_t exifAt = ifd0At + static_cast<uint32_t>(DirectorySize(ifd0Fixed + (loopBack ? aliasing : 0)));
    const uint32_t textAt = loopBack ? exifAt : exifAt + static_cast<uint32_t>(DirectorySize(exifFixed + aliasing));
    TTextArea texts(textAt);
    std::vector<TEntry> ifd0, exif;
    texts.Add(ifd0, 271, crafted.Make);
    texts.Add(ifd0, 305, crafted.Software);
    texts.Add(loopBack ? ifd0 : exif, 36867, crafted.DateTimeOriginal);
    if (loopBack) {
        for (uint16_t pointer : {34665, 34853, 40965}) ifd0.push_back({pointer, kLong, 1, ifd0At});
    } else {
        ifd0.push_back({34665, kLong, 1, exifAt});
    }
    const size_t blockSize = textAt + texts.Bytes().size();
    std::vector<TEntry>& bloated = loopBack ? ifd0 : exif;
    for (size_t i = 0; i < aliasing; ++i) {
        // Every value runs from offset 8 to the block's end, so each entry covers nearly the whole
        // block; tags repeat every 1000 entries.
        const uint32_t at = 8 + (crafted.DistinctRanges ? static_cast<uint32_t>(i) : 0);
        bloated.push_back({static_cast<uint16_t>(50000 + i % 1000), kUndefined, static_cast<uint32_t>(blockSize - at), at});
    }

    TBytes block = {'I', 'I', 0x2A, 0};
    PutU32(block, ifd0At);
    PutDirectory(block, ifd0, loopBack ? ifd0At : 0);
    if (!loopBack) PutDirectory(block, exif, 0);
    block.insert(block.end(), texts.Bytes().begin(), texts.Bytes().end());

    // A fixed seed makes every call give the same bytes.
    std::mt19937_64 rng(66);
    TBytes picture = Concat({{0xFF, 0xD8}, Segment(0xE1, Concat({{'E', 'x', 'i', 'f', 0, 0}, block})), Segment(0xDB, TBytes(65, 3)),
                             Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}), Segment(0xC4, TBytes(30, 4)),
                             Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), EntropyData(600, rng), {0xFF, 0xD9}});
    return {std::move(picture), block.size(), aliasing};
}

}  // namespace orvella::test
