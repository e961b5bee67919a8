/*
 * Assembles JPEG bytes from parts. Segment wraps a payload with its marker and length, Concat
 * joins parts in order, and EntropyData and QuietBytes draw filler from the caller's generator, so
 * one seed gives one picture. MakeJpeg puts a chosen start segment before fixed table, frame and
 * scan segments. MakeExifJpeg builds a little-endian TIFF block, with AppendDirectory writing each
 * directory and its text values.
 */
#include "JpegBuilder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvella::test {

TBytes Segment(uint8_t marker, const TBytes& payload) {
    // The length is big-endian and counts its own two bytes but not the marker. A 65-byte payload
    // gives 67, written 00 43, in a 69-byte segment.
    const size_t length = payload.size() + 2;
    TBytes s(length + 2);
    s[0] = 0xFF;
    s[1] = marker;
    s[2] = static_cast<uint8_t>(length >> 8);
    s[3] = static_cast<uint8_t>(length & 0xFF);
    std::copy(payload.begin(), payload.end(), s.begin() + 4);
    return s;
}

TBytes Concat(std::initializer_list<TBytes> parts) {
    TBytes all;
    for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TBytes QuietBytes(size_t length, std::mt19937_64& rng) {
    TBytes b(length);
    // % 255 yields 0 to 254, so FF never appears.
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 255);
    return b;
}

TBytes EntropyData(size_t length, std::mt19937_64& rng, bool withRestarts) {
    TBytes b;
    b.reserve(length + length / 128);
    int restart = 0;
    // The loop stops only once length is reached, so its last pass can add a stuffed 00 and a
    // restart marker beyond it. Restarts come about once per 4096 bytes and number D0 to D7 in
    // turn. The extra draw for them means the same seed gives other bytes when withRestarts
    // changes.
    while (b.size() < length) {
        const uint8_t x = static_cast<uint8_t>(rng());
        b.push_back(x);
        if (x == 0xFF) b.push_back(0x00);
        if (withRestarts && rng() % 4096 == 0) {
            b.push_back(0xFF);
            b.push_back(static_cast<uint8_t>(0xD0 + (restart++ & 7)));
        }
    }
    return b;
}

namespace {

TBytes Text(std::string_view s) { return TBytes(s.begin(), s.end()); }

TBytes ExifPayload(const TBytes& thumbnail) {
    // "Exif" 00 00, a little-endian TIFF header and an IFD0 holding Make.
    return Concat({{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0},
                   {1, 0, 0x0F, 0x01, 2, 0, 4, 0, 0, 0, 'A', 'c', 'm', 0, 0, 0, 0, 0},
                   thumbnail});
}

TBytes StartSegment(TStartSegment start, std::mt19937_64& rng) {
    switch (start) {
        case TStartSegment::Exif:
            return Segment(0xE1, ExifPayload({}));
        case TStartSegment::ExifWithThumbnail: {
            // A whole inner picture, from its own FF D8 to FF D9, sits inside the APP1 payload;
            // its entropy data has no restart markers.
            TBytes thumbnail = Concat({{0xFF, 0xD8}, Segment(0xDB, TBytes(65, 1)), Segment(0xDA, TBytes(10, 0)),
                                       EntropyData(300, rng, false), {0xFF, 0xD9}});
            return Segment(0xE1, ExifPayload(thumbnail));
        }
        case TStartSegment::Jfif:
            return Segment(0xE0, TBytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        case TStartSegment::Xmp: {
            // The explicit length of 29 keeps the namespace's closing 00, which a string_view
            // built from the literal alone would drop.
            TBytes p = Text(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
            const TBytes packet = Text("<?xpacket begin=''?><x:xmpmeta/>");
            p.insert(p.end(), packet.begin(), packet.end());
            return Segment(0xE1, p);
        }
        case TStartSegment::QuantTable:
            break;
    }
    // Reached by QuantTable, and by any value outside the enum.
    return Segment(0xDB, TBytes(65, 2));
}

}  // namespace

TBytes MakeJpeg(TStartSegment start, size_t entropyLength, std::mt19937_64& rng) {
    return Concat({{0xFF, 0xD8}, StartSegment(start, rng), Segment(0xDB, TBytes(65, 3)),
                   Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}), Segment(0xC4, TBytes(30, 4)),
                   Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), EntropyData(entropyLength, rng), {0xFF, 0xD9}});
}

}  // namespace orvella::test

namespace orvella::test {

namespace {

void PutU16(TBytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(TBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A little-endian directory of ASCII entries (values placed after it) and an
// optional pointer entry, at offset `at` of the block.
void AppendDirectory(TBytes& tiff, const std::vector<std::pair<uint16_t, std::string>>& texts, uint16_t pointerTag) {
    const size_t at = tiff.size();
    const size_t entries = texts.size() + (pointerTag != 0 ? 1 : 0);
    // Room for the count, the entries and a next link of 0 is zeroed first. Text values longer
    // than four bytes are then appended, each offset counted from the block's start. Example: IFD0
    // at 8 with Make "Canon" and a pointer has 2 entries and values at 38, so "Canon" 00 fills 38
    // to 43.
    const size_t valuesAt = at + 2 + entries * 12 + 4;
    tiff.resize(valuesAt, 0);
    PutU16(tiff, at, static_cast<uint16_t>(entries));
    size_t entry = at + 2;
    for (const auto& [tag, text] : texts) {
        const std::string value = text + '\0';
        PutU16(tiff, entry, tag);
        PutU16(tiff, entry + 2, 2);
        PutU32(tiff, entry + 4, static_cast<uint32_t>(value.size()));
        if (value.size() <= 4) {
            std::copy(value.begin(), value.end(), tiff.begin() + static_cast<long>(entry + 8));
        } else {
            PutU32(tiff, entry + 8, static_cast<uint32_t>(tiff.size()));
            tiff.insert(tiff.end(), value.begin(), value.end());
        }
        entry += 12;
    }
    if (pointerTag != 0) {  // the sub-directory follows the values
        PutU16(tiff, entry, pointerTag);
        PutU16(tiff, entry + 2, 4);
        PutU32(tiff, entry + 4, 1);
        // The pointer names the block's current end, so the caller must append the sub-directory
        // next.
        PutU32(tiff, entry + 8, static_cast<uint32_t>(tiff.size()));
    }
}

}  // namespace

TBytes MakeExifJpeg(const TExifFacts& facts, std::mt19937_64& rng) {
    TBytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    std::vector<std::pair<uint16_t, std::string>> ifd0;
    if (!facts.Make.empty()) ifd0.push_back({271, facts.Make});
    if (!facts.Software.empty()) ifd0.push_back({305, facts.Software});
    const bool withExif = !facts.DateTimeOriginal.empty();
    AppendDirectory(tiff, ifd0, withExif ? 34665 : 0);
    // Without DateTimeOriginal, IFD0 gets no pointer and no Exif directory is written. Unlike
    // MakeJpeg, this picture has no 0xC4 segment.
    if (withExif) AppendDirectory(tiff, {{36867, facts.DateTimeOriginal}}, 0);
    return Concat({{0xFF, 0xD8}, Segment(0xE1, Concat({{'E', 'x', 'i', 'f', 0, 0}, tiff})), Segment(0xDB, TBytes(65, 3)),
                   Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}), Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}),
                   EntropyData(2000, rng), {0xFF, 0xD9}});
}

}  // namespace orvella::test
