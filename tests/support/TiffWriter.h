#pragma once
// Writes TIFF structures for the tests: a header, directories with their
// out-of-line values, and blocks of data, in either byte order. Offsets
// written into the file count from Origin, so that a directory tree meant to
// sit inside another one (a MakerNote counting from the outer header) can be
// built on its own and placed afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "support/JpegBuilder.h"

namespace orvella::test {

struct TTiffField {
    uint16_t Id = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    TBytes Value;           // in the writer's byte order; ignored when Located
    bool Located = false;   // the value already lies in the file, at Offset
    uint32_t Offset = 0;
};

class TTiffWriter {
public:
    explicit TTiffWriter(bool bigEndian, uint32_t origin = 0) : BigEndian(bigEndian), Origin(origin) {}

    bool BigEndian;
    uint32_t Origin;
    TBytes Bytes;

    // "II"/"MM", the magic number and a first-directory offset to fill in later.
    void Header(uint16_t magic = 42);
    void SetFirstDirectory(uint32_t offset) { PatchLong(4, offset); }
    void PatchLong(size_t position, uint32_t value);
    uint32_t LongAt(size_t position) const;

    // The offset (as the file counts it) at which the next block will start.
    uint32_t Here();
    // Appends a block at an even position; answers its offset.
    uint32_t Put(const TBytes& block);
    // Appends a directory (entries sorted by tag, values that do not fit in
    // four bytes after the table); answers its offset.
    uint32_t PutDirectory(std::vector<TTiffField> fields, uint32_t next = 0);

    // Where in Bytes the value field of the directory's index-th entry (in
    // tag order) lies: for filling in an offset known only later.
    size_t FieldPosition(uint32_t directory, size_t index) const;

    TBytes U16s(std::initializer_list<uint32_t> values) const;
    TBytes U32s(const std::vector<uint32_t>& values) const;

    TTiffField Short(uint16_t id, std::initializer_list<uint32_t> values) const;
    TTiffField Long(uint16_t id, const std::vector<uint32_t>& values) const;
    TTiffField Ascii(uint16_t id, const std::string& text) const;
    TTiffField Undefined(uint16_t id, const TBytes& bytes) const;
    // An entry whose value is a block already put at offset.
    static TTiffField At(uint16_t id, uint16_t type, uint32_t count, uint32_t offset);
};

}  // namespace orvella::test
