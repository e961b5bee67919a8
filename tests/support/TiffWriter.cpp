/*
 * Builds TIFF bytes in Bytes: Header first, then blocks and directories appended at even
 * positions, with their offsets answered as the file counts them, that is, Origin plus the
 * position in Bytes. Offsets known only later are written with PatchLong, at positions that
 * FieldPosition or SetFirstDirectory work out. The field helpers encode values in the writer's
 * byte order, so they must come from the same writer that takes them.
 */
#include "support/TiffWriter.h"

#include <algorithm>

namespace orvella::test {

void TTiffWriter::Header(uint16_t magic) {
    // Replaces any earlier content, so Header must come before anything else is put.
    Bytes = BigEndian ? TBytes{'M', 'M'} : TBytes{'I', 'I'};
    const TBytes m = U16s({magic});
    Bytes.insert(Bytes.end(), m.begin(), m.end());
    // Leaves a zero first-directory offset at bytes 4 to 7.
    Bytes.resize(8, 0);
}

// position is an index into Bytes, not an Origin-based offset.
void TTiffWriter::PatchLong(size_t position, uint32_t value) {
    const TBytes v = U32s({value});
    std::copy(v.begin(), v.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(position));
}

uint32_t TTiffWriter::LongAt(size_t position) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = Bytes.at(position + static_cast<size_t>(i));
        // Bytes 01 02 03 04 read as 0x01020304 in big-endian order and as 0x04030201 in
        // little-endian order.
        v |= BigEndian ? byte << (24 - 8 * i) : byte << (8 * i);
    }
    return v;
}

uint32_t TTiffWriter::Here() {
    // Pads even when only asked: with Origin 12 and 9 bytes, a zero is added and the answer is 22.
    if (Bytes.size() % 2) Bytes.push_back(0);
    return Origin + static_cast<uint32_t>(Bytes.size());
}

uint32_t TTiffWriter::Put(const TBytes& block) {
    const uint32_t at = Here();
    Bytes.insert(Bytes.end(), block.begin(), block.end());
    return at;
}

uint32_t TTiffWriter::PutDirectory(std::vector<TTiffField> fields, uint32_t next) {
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
    const uint32_t at = Here();
    const size_t table = Bytes.size();
    // Zero-filled, so values shorter than four bytes are padded with zeros in their entry.
    Bytes.resize(table + 2 + fields.size() * 12 + 4, 0);
    auto put = [&](size_t pos, const TBytes& b) { std::copy(b.begin(), b.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(pos)); };
    put(table, U16s({static_cast<uint32_t>(fields.size())}));
    for (size_t i = 0; i < fields.size(); ++i) {
        const TTiffField& f = fields[i];
        const size_t entry = table + 2 + i * 12;
        put(entry, U16s({f.Id, f.Type}));
        put(entry + 4, U32s({f.Count}));
        if (f.Located) {
            put(entry + 8, U32s({f.Offset}));
        } else if (f.Value.size() <= 4) {
            put(entry + 8, f.Value);
        } else {
            // Values too long for the entry are put after the whole table, at offsets read in the
            // same pass.
            const uint32_t valueAt = Put(f.Value);
            put(entry + 8, U32s({valueAt}));
        }
    }
    put(table + 2 + fields.size() * 12, U32s({next}));
    return at;
}

TBytes TTiffWriter::U16s(std::initializer_list<uint32_t> values) const {
    TBytes out;
    for (uint32_t v : values) {
        // Only the low 16 bits of each value are kept.
        const uint8_t hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
        if (BigEndian) out.insert(out.end(), {hi, lo});
        else out.insert(out.end(), {lo, hi});
    }
    return out;
}

TBytes TTiffWriter::U32s(const std::vector<uint32_t>& values) const {
    TBytes out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (BigEndian ? 24 - 8 * i : 8 * i)));
    return out;
}

TTiffField TTiffWriter::Short(uint16_t id, std::initializer_list<uint32_t> values) const {
    return {id, 3, static_cast<uint32_t>(values.size()), U16s(values)};
}

TTiffField TTiffWriter::Long(uint16_t id, const std::vector<uint32_t>& values) const {
    return {id, 4, static_cast<uint32_t>(values.size()), U32s(values)};
}

TTiffField TTiffWriter::Ascii(uint16_t id, const std::string& text) const {
    TBytes b(text.begin(), text.end());
    b.push_back(0);
    return {id, 2, static_cast<uint32_t>(b.size()), b};
}

TTiffField TTiffWriter::Undefined(uint16_t id, const TBytes& bytes) const {
    return {id, 7, static_cast<uint32_t>(bytes.size()), bytes};
}

TTiffField TTiffWriter::At(uint16_t id, uint16_t type, uint32_t count, uint32_t offset) {
    TTiffField f{id, type, count, {}};
    f.Located = true;
    f.Offset = offset;
    return f;
}

size_t TTiffWriter::FieldPosition(uint32_t directory, size_t index) const {
    // Directory at 100 with Origin 0, index 1: 100 + 2 count bytes + 12 + 8 = 122.
    return directory - Origin + 2 + index * 12 + 8;
}

}  // namespace orvella::test
