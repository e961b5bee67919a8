/*
 * Finds the version block in an ELF file by walking its section headers. FindElfVersionSection
 * checks the identification bytes, reads the header fields at the TElfLayout offsets chosen by the
 * file's class, and reads the section header table and the section name table. It then returns the
 * bytes of the first section that has file contents and whose name matches kVersionSectionName.
 * Every read goes through a checked TByteView, so a short or damaged file ends in nothing.
 */
#include "versioninfo/ElfVersionSection.h"

#include <algorithm>

#include "base/ByteView.h"
#include "versioninfo/FileRange.h"
#include "versioninfo/VersionSection.h"

namespace orvella {

namespace {

constexpr uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1, kClass64 = 2;
constexpr uint8_t kLittleEndian = 1, kBigEndian = 2;
constexpr uint32_t kSectionWithoutBytes = 8;    // SHT_NOBITS
// Bounds the table read: with at most 65535 sections, count times this size stays under 16 MiB.
constexpr size_t kMaxSectionHeaderSize = 256;   // real files use 40 or 64
// A name whose offset lies past this cap in the name table cannot match.
constexpr size_t kMaxNameTable = 1 << 20;

// Where the fields sit in the two classes of ELF file.
struct TElfLayout {
    bool Wide;  // 64-bit offsets and sizes
    size_t SectionTableOffset, SectionHeaderSize, SectionCount, NameTableIndex;
    size_t MinSectionHeader, SectionName, SectionType, SectionOffset, SectionSize;
};
// For example, a 32-bit file holds its section table offset as a 32-bit word at 0x20, a 64-bit
// file as a 64-bit value at 0x28; 40 and 64 are the smallest section header sizes of each class.
constexpr TElfLayout kElf32 = {false, 0x20, 0x2E, 0x30, 0x32, 40, 0x00, 0x04, 0x10, 0x14};
constexpr TElfLayout kElf64 = {true, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x00, 0x04, 0x18, 0x20};

// Numbers of the file's own byte order and width, read through a checked view.
class TElfBytes {
public:
    TElfBytes(const std::vector<uint8_t>& bytes, bool bigEndian) : view_(bytes.data(), bytes.size()), big_(bigEndian) {}

    bool Half(size_t offset, uint16_t& value) const {
        return big_ ? view_.U16BE(offset, value) : view_.U16LE(offset, value);
    }
    bool Word(size_t offset, uint32_t& value) const {
        return big_ ? view_.U32BE(offset, value) : view_.U32LE(offset, value);
    }
    // An offset or size: 32 or 64 bits wide by the file's class.
    bool Address(size_t offset, bool wide, uint64_t& value) const {
        // In a 32-bit file the field is read as a word and widened with zeros.
        uint32_t narrow = 0;
        if (wide) return big_ ? view_.U64BE(offset, value) : view_.U64LE(offset, value);
        if (!Word(offset, narrow)) return false;
        value = narrow;
        return true;
    }
    const TByteView& View() const { return view_; }

private:
    TByteView view_;
    bool big_;
};

struct TSection {
    uint32_t Name = 0;
    uint32_t Type = 0;
    uint64_t Offset = 0;
    uint64_t Size = 0;
};

bool ReadSection(const TElfBytes& table, const TElfLayout& layout, size_t start, TSection& section) {
    return table.Word(start + layout.SectionName, section.Name) &&
           table.Word(start + layout.SectionType, section.Type) &&
           table.Address(start + layout.SectionOffset, layout.Wide, section.Offset) &&
           table.Address(start + layout.SectionSize, layout.Wide, section.Size);
}

}  // namespace

bool LooksLikeElf(TStream& file) {
    const std::vector<uint8_t> head = ReadFileRange(file, 0, sizeof kElfMagic);
    return TByteView(head.data(), head.size()).Matches(0, kElfMagic, sizeof kElfMagic);
}

std::optional<std::vector<uint8_t>> FindElfVersionSection(TStream& file) {
    // 64 bytes hold every header field read in either class; the last one, NameTableIndex at 0x3E
    // in a 64-bit file, ends at 0x40.
    const std::vector<uint8_t> header = ReadFileRange(file, 0, 64);
    const TByteView headerView(header.data(), header.size());
    uint8_t elfClass = 0, byteOrder = 0;
    if (!headerView.Matches(0, kElfMagic, sizeof kElfMagic) || !headerView.U8(4, elfClass) ||
        !headerView.U8(5, byteOrder))
        return std::nullopt;
    if ((elfClass != kClass32 && elfClass != kClass64) || (byteOrder != kLittleEndian && byteOrder != kBigEndian))
        return std::nullopt;
    const TElfLayout& layout = elfClass == kClass64 ? kElf64 : kElf32;
    const TElfBytes head(header, byteOrder == kBigEndian);

    uint64_t tableOffset = 0;
    uint16_t headerSize = 0, count = 0, namesIndex = 0;
    if (!head.Address(layout.SectionTableOffset, layout.Wide, tableOffset) ||
        !head.Half(layout.SectionHeaderSize, headerSize) || !head.Half(layout.SectionCount, count) ||
        !head.Half(layout.NameTableIndex, namesIndex))
        return std::nullopt;
    // Requiring namesIndex below count also rules out a file with no sections.
    if (headerSize < layout.MinSectionHeader || headerSize > kMaxSectionHeaderSize || namesIndex >= count)
        return std::nullopt;

    const std::vector<uint8_t> tableBytes = ReadFileRange(file, tableOffset, size_t{count} * headerSize);
    const TElfBytes table(tableBytes, byteOrder == kBigEndian);
    TSection names;
    if (!ReadSection(table, layout, size_t{namesIndex} * headerSize, names)) return std::nullopt;
    const std::vector<uint8_t> nameBytes =
        ReadFileRange(file, names.Offset, static_cast<size_t>(std::min<uint64_t>(names.Size, kMaxNameTable)));
    const TByteView nameView(nameBytes.data(), nameBytes.size());

    for (size_t i = 0; i < count; ++i) {
        TSection section;
        // Stops at the first header that the read table bytes do not hold.
        if (!ReadSection(table, layout, i * headerSize, section)) break;
        // A section without file bytes (SHT_NOBITS) has no contents to return, so it is passed
        // over even when its name matches.
        if (section.Type == kSectionWithoutBytes ||
            !nameView.Matches(section.Name, kVersionSectionName, sizeof kVersionSectionName))
            continue;
        // The first matching section wins, and its bytes are cut to kMaxVersionBlock.
        return ReadFileRange(file, section.Offset,
                             static_cast<size_t>(std::min<uint64_t>(section.Size, kMaxVersionBlock)));
    }
    return std::nullopt;
}

}  // namespace orvella
