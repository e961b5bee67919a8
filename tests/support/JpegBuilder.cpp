#include "JpegBuilder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvella::test {

TBytes Segment(uint8_t marker, const TBytes& payload) {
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
    for (auto& x : b) x = static_cast<uint8_t>(rng() % 255);
    return b;
}

TBytes EntropyData(size_t length, std::mt19937_64& rng, bool withRestarts) {
    TBytes b;
    b.reserve(length + length / 128);
    int restart = 0;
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
            TBytes thumbnail = Concat({{0xFF, 0xD8}, Segment(0xDB, TBytes(65, 1)), Segment(0xDA, TBytes(10, 0)),
                                       EntropyData(300, rng, false), {0xFF, 0xD9}});
            return Segment(0xE1, ExifPayload(thumbnail));
        }
        case TStartSegment::Jfif:
            return Segment(0xE0, TBytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
        case TStartSegment::Xmp: {
            TBytes p = Text(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29));
            const TBytes packet = Text("<?xpacket begin=''?><x:xmpmeta/>");
            p.insert(p.end(), packet.begin(), packet.end());
            return Segment(0xE1, p);
        }
        case TStartSegment::QuantTable:
            break;
    }
    return Segment(0xDB, TBytes(65, 2));
}

}  // namespace

TBytes MakeJpeg(TStartSegment start, size_t entropyLength, std::mt19937_64& rng) {
    return Concat({{0xFF, 0xD8}, StartSegment(start, rng), Segment(0xDB, TBytes(65, 3)),
                   Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}), Segment(0xC4, TBytes(30, 4)),
                   Segment(0xDA, {1, 1, 0, 0, 0x3F, 0}), EntropyData(entropyLength, rng), {0xFF, 0xD9}});
}

}  // namespace orvella::test
