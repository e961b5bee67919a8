/*
 * Parses a TIFF header into a base position, byte order, first-directory offset and link limit,
 * then walks the chain of main directories and follows pointer tags into sub-directories. The
 * parser and its enumerator share one set of claimed directory offsets, so each offset is read at
 * most once across the main chain and sub-directories, which breaks loops. Directories hold the
 * parser by shared pointer, so it must be made through Create. ReadValueBytes and directory reads
 * move the shared stream, so callers set the position they need afterwards.
 */
#include "exif/TiffParser.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/Exceptions.h"
#include "exif/ExifExceptions.h"

namespace orvella {

namespace {

// LONG tags that hold sizes or data positions, never a directory.
bool IsKnownNonPointerLong(uint16_t tagId) {
    // OpenSubDirectory treats any single LONG as a directory pointer unless its id is listed here.
    switch (tagId) {
        case 256: case 257:  // image width and height
        case 273: case 279:  // strip offsets and byte counts
        case 324: case 325:  // tile offsets and byte counts
        case 513: case 514:  // thumbnail position and length
        case 40962: case 40963:  // pixel dimensions
            return true;
        default:
            return false;
    }
}

bool HostIsLittleEndian() { return std::endian::native == std::endian::little; }

void ReverseUnits(std::vector<uint8_t>& bytes, size_t unitSize) {
    // Each whole unit is reversed in place; with unit 4 an 8-byte RATIONAL becomes two reversed
    // halves, and a trailing partial unit stays as it is.
    for (size_t at = 0; at + unitSize <= bytes.size(); at += unitSize)
        std::reverse(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + unitSize));
}

}  // namespace

bool CheckTiffHeader(TStream& stream, bool moving, TTiffByteOrder& order, uint16_t magic) {
    uint8_t header[4];
    const size_t got = stream.Read(header, 4);
    bool ok = false;
    if (got == 4 && ((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
        // The order follows the magic's bytes, not the mark: "MM" followed by 2A 00 still yields
        // little-endian for 42. When both readings match, little-endian wins.
        const uint16_t little = static_cast<uint16_t>(header[2] | header[3] << 8);
        const uint16_t big = static_cast<uint16_t>(header[2] << 8 | header[3]);
        if (little == magic) {
            order = TTiffByteOrder::boLittleEndian;
            ok = true;
        } else if (big == magic) {
            order = TTiffByteOrder::boBigEndian;
            ok = true;
        }
    }
    // Moving back by got, not 4, also undoes a short read near the stream's end.
    if (!ok || !moving) stream.Seek(-static_cast<int64_t>(got), TSeekOrigin::soCurrent);
    return ok;
}

// --- TTiffParser ---

TTiffParser::TTiffParser(TStream* stream, std::unique_ptr<TStream> owned)
    : stream_(stream), ownedStream_(std::move(owned)) {}

std::shared_ptr<TTiffParser> TTiffParser::Create(TStream& stream, uint16_t magic) {
    // The constructor is private, so make_shared cannot reach it; shared ownership is needed
    // because GetEnumerator and OpenSubDirectory call shared_from_this.
    std::shared_ptr<TTiffParser> parser(new TTiffParser(&stream, nullptr));
    parser->ReadHeader(magic);
    return parser;
}

std::shared_ptr<TTiffParser> TTiffParser::Create(std::unique_ptr<TStream> stream) {
    TStream* raw = stream.get();
    std::shared_ptr<TTiffParser> parser(new TTiffParser(raw, std::move(stream)));
    parser->ReadHeader(kTiffMagic);
    return parser;
}

void TTiffParser::ReadHeader(uint16_t magic) {
    // Every offset inside the block is relative to this position.
    base_ = stream_->Position();
    uint32_t firstOffset;
    if (!CheckTiffHeader(*stream_, true, order_, magic) || !ReadTiffLong(*stream_, order_, firstOffset))
        throw EInvalidTiffData();
    firstDirectoryOffset_ = static_cast<int32_t>(firstOffset);
    // For a 1000-byte stream with the header at 6 this is 990.
    maxLink_ = stream_->Size() - base_ - 4;
}

TTiffParserEnumerator TTiffParser::GetEnumerator() { return TTiffParserEnumerator(shared_from_this()); }

void TTiffParser::ReadValueBytes(const TTiffTagInfo& entry, std::vector<uint8_t>& buffer) {
    const int32_t dataSize = entry.DataSize();
    // Entries that are not well formed have data size 0 and get an empty buffer without touching
    // the stream.
    buffer.assign(static_cast<size_t>(dataSize), 0);
    if (dataSize == 0) return;
    stream_->SetPosition(base_ + entry.ValueOffset);
    stream_->ReadBuffer(buffer.data(), buffer.size());

    // Swapping happens only when file order differs from host order, and the unit keeps byte and
    // ASCII data untouched.
    const bool swap = (order_ == TTiffByteOrder::boLittleEndian) != HostIsLittleEndian();
    const int unit = TiffSwapUnit(entry.TypeCode);
    if (swap && unit > 1) ReverseUnits(buffer, static_cast<size_t>(unit));
}

bool TTiffParser::OpenSubDirectory(const ITiffTag& pointerTag, std::shared_ptr<TFoundTiffDirectory>& directory) {
    directory.reset();
    const uint16_t type = pointerTag.TypeCode();
    const bool pointerType =
        type == tiff::kIfd || (type == tiff::kLong && !IsKnownNonPointerLong(pointerTag.TagId()));
    // Only IFD or LONG qualify here, and four value bytes are required for the offset copy below.
    if (pointerTag.ValueCount() != 1 || !pointerType || pointerTag.ValueBytes().size() < 4) return false;

    uint32_t offset;
    std::memcpy(&offset, pointerTag.ValueBytes().data(), 4);
    // The offset is claimed before the table is read, so a rejected directory is also never tried
    // again.
    if (!ClaimDirectory(offset)) return false;
    TTiffTagInfoDynArray entries;
    TDirectoryFaults faults;
    ReadDirectoryEntries(*stream_, order_, base_, offset, entries, faults);
    // A damaged directory is still worth having when enough of it survived.
    if (!faults.Empty() && entries.size() <= 2) return false;
    // A sub-directory is indexed by its pointer tag's id, parented by the tag's owner, and never
    // links to a next one.
    directory = std::make_shared<TFoundTiffDirectory>(shared_from_this(), pointerTag.TagId(), pointerTag.Owner(),
                                                      std::move(entries), faults, false);
    return true;
}

// --- TTiffParserEnumerator ---

TTiffParserEnumerator::TTiffParserEnumerator(std::shared_ptr<TTiffParser> parser)
    : parser_(std::move(parser)), nextOffset_(parser_->FirstDirectoryOffset()), maxLink_(parser_->MaxLink()) {}

bool TTiffParserEnumerator::MoveNext() {
    current_.reset();
    // A zero offset ends the chain; a failed claim stops a link leading back to a directory
    // already read.
    if (nextOffset_ == 0 || !parser_->ClaimDirectory(nextOffset_)) {
        nextOffset_ = 0;
        return false;
    }
    TStream& stream = parser_->Stream();
    TTiffTagInfoDynArray entries;
    TDirectoryFaults faults;
    ReadDirectoryEntries(stream, parser_->ByteOrder(), parser_->BasePosition(), nextOffset_, entries, faults);

    // A negative link passes this test; ReadDirectoryEntries then finds its
    // directory before the header and gives it no entries.
    uint32_t rawLink;
    // ReadDirectoryEntries leaves the stream after the last entry read, where the link follows;
    // after dfBadOffset it stands at the end, so this read fails.
    const bool readOk = ReadTiffLong(stream, parser_->ByteOrder(), rawLink);
    const int32_t link = static_cast<int32_t>(rawLink);
    const bool usable = readOk && link != 0 && link <= maxLink_;

    // The directory is produced even when damaged or empty; only the link decides whether the walk
    // goes on.
    current_ = std::make_shared<TFoundTiffDirectory>(parser_, nextIndex_, nullptr, std::move(entries), faults, usable);
    if (usable) {
        ++nextIndex_;
        // The index advances only with a usable link, so indexes stay consecutive along the chain.
        nextOffset_ = link;
    } else {
        nextOffset_ = 0;
    }
    return true;
}

}  // namespace orvella
