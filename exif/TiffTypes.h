#pragma once
// The vocabulary of a TIFF structure: byte order, type codes, one directory
// entry as read, the faults of a directory, and the tag and directory
// interfaces the parser and the EXIF sections share.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/Stream.h"

namespace orvella {

enum class TTiffByteOrder { boLittleEndian, boBigEndian };

namespace tiff {
constexpr uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
                   kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12, kIfd = 13;
}  // namespace tiff

// Bytes per element of a type code; 0 for a code outside 1..13.
int TiffElementSize(uint16_t typeCode);
// True when the type is known and count × element size fits in 0..2^31-1.
bool IsWellFormedTiffValue(uint16_t typeCode, int32_t valueCount);
// count × element size when well formed, else 0.
int32_t TiffDataSize(uint16_t typeCode, int32_t valueCount);
// The units whose bytes change order between the two byte orders: 1 for the
// byte types, 2 for SHORTs, 8 for a DOUBLE and 4 for the rest (a RATIONAL is
// two 32-bit halves).
int TiffSwapUnit(uint16_t typeCode);

// One 12-byte directory entry as read. Offsets are relative to the TIFF header.
struct TTiffTagInfo {
    int32_t EntryOffset = 0;
    int32_t ValueOffset = 0;
    uint16_t TagId = 0;
    uint16_t TypeCode = 0;
    int32_t ValueCount = 0;  // -1: the value position was rejected

    bool IsWellFormed() const { return IsWellFormedTiffValue(TypeCode, ValueCount); }
    int32_t DataSize() const { return TiffDataSize(TypeCode, ValueCount); }
};
using TTiffTagInfoDynArray = std::vector<TTiffTagInfo>;

enum TDirectoryFault : uint8_t {
    dfBadOffset = 1,   // the directory itself lies outside the stream
    dfEntriesCut = 2,  // fewer entries kept than announced
    dfBadEntry = 4,    // at least one entry is not well formed
};

class TDirectoryFaults {
public:
    TDirectoryFaults() = default;
    TDirectoryFaults(std::initializer_list<TDirectoryFault> faults) {
        for (auto f : faults) Include(f);
    }
    void Include(TDirectoryFault fault) { bits_ |= fault; }
    bool Contains(TDirectoryFault fault) const { return (bits_ & fault) != 0; }
    bool Empty() const { return bits_ == 0; }
    void Clear() { bits_ = 0; }
    bool operator==(const TDirectoryFaults&) const = default;

private:
    uint8_t bits_ = 0;
};

class ITiffDirectory {
public:
    virtual ~ITiffDirectory() = default;
    virtual int Index() const = 0;
    virtual const ITiffDirectory* Parent() const = 0;
    virtual TDirectoryFaults Faults() const = 0;
};

// A tag whose value bytes are already in host byte order.
class ITiffTag {
public:
    virtual ~ITiffTag() = default;
    virtual uint16_t TagId() const = 0;
    virtual uint16_t TypeCode() const = 0;
    virtual int32_t ValueCount() const = 0;
    virtual const std::vector<uint8_t>& ValueBytes() const = 0;
    virtual const ITiffDirectory* Owner() const = 0;
};

// The stream position of a range given relative to the TIFF header, when
// all length bytes of it lie inside a stream of streamSize bytes. Every
// offset taken from a TIFF structure is tested here before it is used.
bool LocateTiffRange(int64_t base, int64_t offset, int64_t length, int64_t streamSize, int64_t& position);

// Reads one 16-bit or 32-bit number in the given order. A short read moves
// the stream back by what it got and answers false.
bool ReadTiffWord(TStream& stream, TTiffByteOrder order, uint16_t& value);
bool ReadTiffLong(TStream& stream, TTiffByteOrder order, uint32_t& value);

}  // namespace orvella
