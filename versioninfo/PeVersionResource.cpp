/*
 * Walks a PE file's headers and resource tree to return the raw bytes of its version resource.
 * TPeImage reads the headers and the section table, then maps RVAs to file offsets; ReadHeaders
 * must succeed before ResourceRva or ReadRva answer anything. FindEntry searches one directory
 * level and TargetRva turns its answer into an RVA. FindPeVersionResource chains these through the
 * type, name and language levels to a data entry.
 */
#include "versioninfo/PeVersionResource.h"

#include <algorithm>

#include "base/ByteView.h"
#include "versioninfo/FileRange.h"

namespace orvella {

namespace {

constexpr uint8_t kDosMagic[] = {'M', 'Z'};
constexpr uint8_t kPeSignature[] = {'P', 'E', 0, 0};
constexpr size_t kNewHeaderPointer = 0x3C;
constexpr size_t kFileHeaderSize = 20;
constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kResourceDirectory = 2;  // index among the optional header's data directories
constexpr uint32_t kVersionType = 16;       // RT_VERSION
constexpr uint32_t kVersionName = 1;        // VS_VERSION_INFO
constexpr uint32_t kHighBit = 0x80000000;   // names a string / points to a subdirectory

struct TSection {
    uint32_t VirtualAddress = 0;
    uint32_t RawSize = 0;
    uint32_t RawPointer = 0;
};

TByteView ViewOf(const std::vector<uint8_t>& bytes) { return TByteView(bytes.data(), bytes.size()); }

// The file as the loader would map it: addresses relative to the image
// (RVAs) are turned into file offsets here and nowhere else.
class TPeImage {
public:
    explicit TPeImage(TStream& file) : file_(file) {}

    bool ReadHeaders() {
        // The DOS header is read up to and including the 32-bit offset of the PE header at 0x3C.
        const std::vector<uint8_t> dos = ReadFileRange(file_, 0, kNewHeaderPointer + 4);
        uint32_t newHeader = 0;
        if (!ViewOf(dos).Matches(0, kDosMagic, sizeof kDosMagic) || !ViewOf(dos).U32LE(kNewHeaderPointer, newHeader))
            return false;
        const std::vector<uint8_t> pe = ReadFileRange(file_, newHeader, 4 + kFileHeaderSize);
        uint16_t sectionCount = 0, optionalSize = 0;
        // After the four-byte signature, the file header holds the section count at byte 2 and the
        // optional header's size at byte 16.
        if (!ViewOf(pe).Matches(0, kPeSignature, sizeof kPeSignature) || !ViewOf(pe).U16LE(4 + 2, sectionCount) ||
            !ViewOf(pe).U16LE(4 + 16, optionalSize))
            return false;
        const uint64_t optionalStart = uint64_t{newHeader} + 4 + kFileHeaderSize;
        return ReadResourceDirectory(ReadFileRange(file_, optionalStart, optionalSize)) &&
               ReadSections(optionalStart + optionalSize, sectionCount);
    }

    uint32_t ResourceRva() const { return resourceRva_; }

    // Up to count bytes at an RVA, never past the raw data of its section.
    std::vector<uint8_t> ReadRva(uint32_t rva, size_t count) const {
        for (const TSection& section : sections_) {
            // Only raw data stored in the file counts, and the first section holding rva wins.
            // Example: a section at 0x3000 with raw size 0x400 and raw data at 0x1200. RVA 0x3010
            // then reads from offset 0x1210, at most 0x3F0 bytes.
            if (rva < section.VirtualAddress || rva - section.VirtualAddress >= section.RawSize) continue;
            const uint32_t inside = rva - section.VirtualAddress;
            const size_t available = section.RawSize - inside;
            return ReadFileRange(file_, uint64_t{section.RawPointer} + inside, std::min(count, available));
        }
        return {};
    }

private:
    bool ReadResourceDirectory(const std::vector<uint8_t>& optional) {
        const TByteView view = ViewOf(optional);
        uint16_t magic = 0;
        if (!view.U16LE(0, magic) || (magic != kPe32 && magic != kPe32Plus)) return false;
        // The data directory count sits at 92 in a PE32 optional header and at 108 in PE32+.
        // Eight-byte directories follow it, so the resource entry's RVA is read at 112 or 128.
        const size_t countAt = magic == kPe32 ? 92 : 108;
        const size_t directoriesAt = countAt + 4;
        uint32_t directoryCount = 0;
        return view.U32LE(countAt, directoryCount) && directoryCount > kResourceDirectory &&
               view.U32LE(directoriesAt + kResourceDirectory * 8, resourceRva_) && resourceRva_ != 0;
    }

    bool ReadSections(uint64_t tableStart, uint16_t count) {
        // Section headers are 40 bytes, with the RVA at 12, the raw size at 16 and the raw data
        // offset at 20. A table cut short by the file's end makes the whole read fail.
        const std::vector<uint8_t> table = ReadFileRange(file_, tableStart, size_t{count} * kSectionHeaderSize);
        const TByteView view = ViewOf(table);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = i * kSectionHeaderSize;
            TSection section;
            if (!view.U32LE(at + 12, section.VirtualAddress) || !view.U32LE(at + 16, section.RawSize) ||
                !view.U32LE(at + 20, section.RawPointer))
                return false;
            sections_.push_back(section);
        }
        return true;
    }

    TStream& file_;
    uint32_t resourceRva_ = 0;
    std::vector<TSection> sections_;
};

// One level of the resource tree: answers the entry with the wanted id (any
// entry when the id is absent, or when fallBackToFirst and the id is missing).
// The answer is the entry's target, relative to the resource section's start.
std::optional<uint32_t> FindEntry(const TPeImage& image, uint32_t directoryRva, std::optional<uint32_t> wantedId,
                                  bool fallBackToFirst) {
    const std::vector<uint8_t> header = image.ReadRva(directoryRva, 16);
    uint16_t named = 0, numbered = 0;
    // Named entries come first, then numbered ones. Both counts sit at the end of the 16-byte
    // directory header, and the eight-byte entries follow it.
    if (!ViewOf(header).U16LE(12, named) || !ViewOf(header).U16LE(14, numbered)) return std::nullopt;
    const size_t count = size_t{named} + numbered;
    if (directoryRva > UINT32_MAX - 16) return std::nullopt;
    const std::vector<uint8_t> entries = image.ReadRva(directoryRva + 16, count * 8);
    const TByteView view = ViewOf(entries);
    std::optional<uint32_t> first;
    for (size_t i = 0; i < count; ++i) {
        uint32_t id = 0, target = 0;
        if (!view.U32LE(i * 8, id) || !view.U32LE(i * 8 + 4, target)) break;
        if (!first) first = target;
        // An id with the high bit set is a name, so it never matches a wanted number. A read cut
        // short ends the search with what was found so far.
        if (!wantedId || ((id & kHighBit) == 0 && id == *wantedId)) return target;
    }
    return fallBackToFirst ? first : std::nullopt;
}

// The RVA of a subdirectory or data entry that an entry's target points to.
std::optional<uint32_t> TargetRva(const TPeImage& image, std::optional<uint32_t> target, bool wantDirectory) {
    // The high bit of a target marks a subdirectory. A directory found where data is wanted, or
    // the reverse, ends the walk.
    if (!target || ((*target & kHighBit) != 0) != wantDirectory) return std::nullopt;
    const uint64_t rva = uint64_t{image.ResourceRva()} + (*target & ~kHighBit);
    if (rva > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(rva);
}

}  // namespace

bool LooksLikePe(TStream& file) {
    const std::vector<uint8_t> head = ReadFileRange(file, 0, sizeof kDosMagic);
    return ViewOf(head).Matches(0, kDosMagic, sizeof kDosMagic);
}

std::optional<std::vector<uint8_t>> FindPeVersionResource(TStream& file) {
    TPeImage image(file);
    if (!image.ReadHeaders()) return std::nullopt;
    // Type 16 must exist. At the name level id 1 is preferred, but the first entry serves when it
    // is absent; at the language level the first entry is taken.
    const auto names = TargetRva(image, FindEntry(image, image.ResourceRva(), kVersionType, false), true);
    if (!names) return std::nullopt;
    const auto languages = TargetRva(image, FindEntry(image, *names, kVersionName, true), true);
    if (!languages) return std::nullopt;
    const auto dataEntry = TargetRva(image, FindEntry(image, *languages, std::nullopt, false), false);
    if (!dataEntry) return std::nullopt;
    const std::vector<uint8_t> entry = image.ReadRva(*dataEntry, 8);
    uint32_t dataRva = 0, size = 0;
    // The data entry's RVA is relative to the image, not to the resource section, so it goes
    // straight to ReadRva. The size is capped to kMaxVersionBlock.
    if (!ViewOf(entry).U32LE(0, dataRva) || !ViewOf(entry).U32LE(4, size)) return std::nullopt;
    return image.ReadRva(dataRva, std::min<size_t>(size, kMaxVersionBlock));
}

}  // namespace orvella
