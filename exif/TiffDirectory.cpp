/*
 * Reads a directory's entry table tolerantly and pulls out the JPEG thumbnail a directory points
 * to. ReadEntry turns each 12-byte record into a TTiffTagInfo, giving inline values the position
 * of the entry's own value field and marking out-of-stream values with ValueCount -1, which makes
 * IsWellFormed false. ReadDirectoryEntries caps the announced count by the bytes left and stops
 * after two bad entries in a row. TFoundTiffDirectory holds the result and keeps its parser alive,
 * since thumbnail loading reads through the parser's stream.
 */
#include "exif/TiffDirectory.h"

#include <cstring>

#include "base/Exceptions.h"
#include "exif/JPEGHeaderParser.h"
#include "exif/TiffParser.h"

namespace orvella {

namespace {

constexpr int64_t kEntrySize = 12;
constexpr uint16_t kJPEGInterchangeFormat = 513;

uint16_t ReadWordOrFail(TStream& stream, TTiffByteOrder order) {
    uint16_t value;
    if (!ReadTiffWord(stream, order, value)) throw EReadError();
    return value;
}

uint32_t ReadLongOrFail(TStream& stream, TTiffByteOrder order) {
    uint32_t value;
    if (!ReadTiffLong(stream, order, value)) throw EReadError();
    return value;
}

// Reads one 12-byte entry at the stream's position. A value that does not fit
// inline must lie wholly inside the stream, past the 8-byte header;
// otherwise the entry is marked with ValueCount -1.
TTiffTagInfo ReadEntry(TStream& stream, TTiffByteOrder order, int64_t base, int64_t streamSize) {
    TTiffTagInfo entry;
    // Offsets inside one TIFF block are 32-bit by nature; unsigned wrap-round keeps this defined.
    entry.EntryOffset = static_cast<int32_t>(static_cast<uint64_t>(stream.Position() - base));
    entry.TagId = ReadWordOrFail(stream, order);
    entry.TypeCode = ReadWordOrFail(stream, order);
    entry.ValueCount = static_cast<int32_t>(ReadLongOrFail(stream, order));
    const int32_t dataSize = entry.DataSize();
    if (dataSize <= 4) {
        // A value of four bytes or fewer sits in the entry's last four bytes, so its offset is
        // EntryOffset + 8 (an entry at 10 has its value at 18); skipping those four bytes leaves
        // the stream on the next entry.
        entry.ValueOffset = static_cast<int32_t>(static_cast<uint32_t>(entry.EntryOffset) + 8u);
        stream.Seek(4, TSeekOrigin::soCurrent);
        return entry;
    }
    const uint32_t valueOffset = ReadLongOrFail(stream, order);
    int64_t position;
    // Offsets below 8 would point into the TIFF header itself; either way the four-byte field has
    // been consumed, so the stream is on the next entry.
    if (valueOffset < 8 || !LocateTiffRange(base, valueOffset, dataSize, streamSize, position))
        entry.ValueCount = -1;
    else
        entry.ValueOffset = static_cast<int32_t>(valueOffset);
    return entry;
}

}  // namespace

void ReadDirectoryEntries(TStream& stream, TTiffByteOrder order, int64_t base, int64_t directoryOffset,
                          TTiffTagInfoDynArray& entries, TDirectoryFaults& faults) {
    faults.Clear();
    entries.clear();
    const int64_t streamSize = stream.Size();
    // Parking at the end first means that after dfBadOffset a following link read comes up short
    // instead of reading stray bytes.
    stream.SetPosition(streamSize);

    int64_t position;
    if (!LocateTiffRange(base, directoryOffset, 2, streamSize, position)) {
        faults.Include(dfBadOffset);
        return;
    }
    // Whole entries that fit after the two-byte count: a 100-byte stream with the directory at 40
    // gives (100 - 40 - 2) / 12 = 4.
    const int64_t room = (streamSize - position - 2) / kEntrySize;
    stream.SetPosition(position);
    int64_t count = ReadWordOrFail(stream, order);
    if (count > room) {
        count = room;
        faults.Include(dfEntriesCut);
    }
    entries.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = ReadEntry(stream, order, base, streamSize);
        if (entries[i].IsWellFormed()) continue;
        // A bad entry is kept marked when it is the first or follows a good one; the second of two
        // bad entries in a row ends the table.
        if (i == 0 || entries[i - 1].IsWellFormed()) {
            // A lone bad entry stays, marked; a bad first entry in a table
            // that was already too long means the table is garbage.
            faults.Include(dfBadEntry);
            // The faults keep dfEntriesCut and dfBadEntry, so callers see why the table is empty.
            if (i == 0 && faults.Contains(dfEntriesCut)) {
                entries.clear();
                return;
            }
        } else {
            // Two bad entries in a row: what follows is not a table any more.
            faults.Include(dfEntriesCut);
            // Keeps the first of the two bad entries (index i - 1) and drops entry i and
            // everything after it.
            entries.resize(i);
            return;
        }
    }
}

TFoundTiffDirectory::TFoundTiffDirectory(std::shared_ptr<TTiffParser> parser, int index, const ITiffDirectory* parent,
                                         TTiffTagInfoDynArray entries, TDirectoryFaults faults, bool hasNext)
    : parser_(std::move(parser)),
      index_(index),
      parent_(parent),
      entries_(std::move(entries)),
      faults_(faults),
      hasNext_(hasNext) {}

bool TFoundTiffDirectory::LoadThumbnailInto(TJpegImage& image) {
    const TTiffTagInfo* pointer = nullptr;
    for (const auto& entry : entries_) {
        // The search stops at the first id of 513 or above, and succeeds only when that entry is
        // exactly 513.
        if (entry.TagId >= kJPEGInterchangeFormat) {
            pointer = &entry;
            break;
        }
    }
    if (pointer == nullptr || pointer->TagId != kJPEGInterchangeFormat) return false;
    const uint16_t type = pointer->TypeCode;
    // Only a single SHORT, LONG or IFD value can be read as one position.
    if ((type != tiff::kShort && type != tiff::kLong && type != tiff::kIfd) || pointer->ValueCount != 1) return false;
    try {
        TStream& stream = parser_->Stream();
        std::vector<uint8_t> value;
        parser_->ReadValueBytes(*pointer, value);
        uint32_t offset = 0;
        // ReadValueBytes has already put the bytes in host order, so a plain copy yields the
        // number; ValueCount 1 guarantees 2 bytes for a SHORT and 4 otherwise.
        if (type == tiff::kShort) {
            uint16_t shortValue;
            std::memcpy(&shortValue, value.data(), 2);
            offset = shortValue;
        } else {
            std::memcpy(&offset, value.data(), 4);
        }
        int64_t position;
        // Two bytes are enough to test the start-of-image marker; JPEGDataLength measures the
        // rest.
        if (!LocateTiffRange(parser_->BasePosition(), offset, 2, stream.Size(), position)) return false;
        stream.SetPosition(position);
        uint8_t soi[2];
        stream.ReadBuffer(soi, 2);
        // Rewound so that JPEGDataLength starts at the marker.
        stream.SetPosition(position);
        if (soi[0] != 0xFF || soi[1] != 0xD8) return false;

        const int64_t length = JPEGDataLength(stream);
        if (length <= 0) return false;
        // LoadFromStream takes every byte to the end; a copy of exactly length bytes keeps
        // trailing data out when the image does not run to the stream's end.
        if (length == stream.Size() - position) {
            image.LoadFromStream(stream);
        } else {
            TMemoryStream copy;
            copy.CopyFrom(stream, length);
            copy.SetPosition(0);
            image.LoadFromStream(copy);
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace orvella
