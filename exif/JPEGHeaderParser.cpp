/*
 * Walks a JPEG stream's marker segments from the start-of-image marker onward, one MoveNext call
 * for each wanted segment. It copies the payloads of the markers in the caller's bit set and seeks
 * over the rest. Each call resumes at the position saved after the last segment, so the caller may
 * move the stream between calls. Once SOS is passed, the end-of-image marker, when wanted, is
 * found by scanning the compressed data. JPEGDataLength measures a whole picture with this walk.
 */
#include "exif/JPEGHeaderParser.h"

#include <vector>

#include "base/Exceptions.h"
#include "exif/ByteView.h"
#include "exif/ExifExceptions.h"

namespace orvella {

namespace {

// Markers that stand alone, without a length field: TEM, the restart markers, SOI and EOI.
bool HasNoLengthField(uint8_t marker) {
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

}  // namespace

TJPEGMarkers MarkerSet(std::initializer_list<uint8_t> markers) {
    TJPEGMarkers set;
    for (uint8_t m : markers) set.set(m);
    return set;
}

TJPEGHeaderParser::TJPEGHeaderParser(TStream& stream, const TJPEGMarkers& markers)
    : stream_(&stream), markers_(markers) {
    ReadStartOfImage();
}

TJPEGHeaderParser::TJPEGHeaderParser(std::unique_ptr<TStream> stream, const TJPEGMarkers& markers)
    : stream_(stream.get()), ownedStream_(std::move(stream)), markers_(markers) {
    ReadStartOfImage();
}

void TJPEGHeaderParser::ReadStartOfImage() {
    startPosition_ = stream_->Position();
    uint8_t soi[2];
    stream_->ReadBuffer(soi, 2);
    if (soi[0] != 0xFF || soi[1] != jpeg::kSOI) throw EInvalidJPEGHeader();
    resumePosition_ = startPosition_ + 2;
}

uint8_t TJPEGHeaderParser::ReadByte() {
    uint8_t b;
    stream_->ReadBuffer(&b, 1);
    return b;
}

void TJPEGHeaderParser::EndWalk() {
    // An owned stream is not needed once a walk is over.
    if (ownedStream_) {
        // After this stream_ is null, so every later MoveNext returns false at once.
        ownedStream_.reset();
        stream_ = nullptr;
    }
}

bool TJPEGHeaderParser::MoveNext() {
    current_.reset();
    // The walk ends after an end-of-image marker, or once an owned stream was freed.
    if (stream_ == nullptr || lastMarker_ == jpeg::kEOI) return false;
    // Restoring the saved position lets the caller read from the stream between steps.
    stream_->SetPosition(resumePosition_);
    for (;;) {
        // Any byte other than FF ends the marker walk; after SOS this is where the compressed data
        // begins.
        if (ReadByte() != 0xFF) break;
        uint8_t marker;
        do marker = ReadByte();
        while (marker == 0xFF);
        lastMarker_ = marker;

        const bool hasLength = !HasNoLengthField(marker);
        uint16_t payloadSize = 0;
        if (hasLength) {
            uint8_t length[2];
            stream_->ReadBuffer(length, 2);
            // The length counts its own two bytes; 0 and 1 wrap round to 65534 and 65535.
            payloadSize = static_cast<uint16_t>((length[0] << 8 | length[1]) - 2);
        }
        if (markers_.test(marker)) {
            // This points back over the marker and the length field just read, so fill bytes are
            // left out. With the FF at 8, the marker at 9 and the length at 10 and 11, the
            // position 12 gives an offset of 8.
            const int64_t offset = stream_->Position() - (hasLength ? 4 : 2);
            auto segment = std::make_shared<TFoundJPEGSegment>(marker, offset, hasLength);
            TMemoryStream& data = segment->Data();
            data.SetSize(payloadSize);
            stream_->ReadBuffer(data.Memory(), payloadSize);
            data.SetPosition(0);
            resumePosition_ = stream_->Position();
            current_ = std::move(segment);
            return true;
        }
        if (marker == jpeg::kEOI) break;
        // Standalone markers have a payloadSize of 0, so this seek leaves the position unchanged.
        stream_->Seek(payloadSize, TSeekOrigin::soCurrent);
    }
    // The search for the end marker runs only when the walk stopped at data after SOS and the
    // caller asked for EOI.
    if (lastMarker_ == jpeg::kSOS && markers_.test(jpeg::kEOI) && FindEndOfImage()) return true;
    EndWalk();
    return false;
}

// Looks through the compressed data after SOS for FF D9. The byte after an
// FF is never taken as a new FF, so FF FF D9 is not an end marker here.
bool TJPEGHeaderParser::FindEndOfImage() {
    resumePosition_ = stream_->Position();
    const int64_t size = stream_->Size();
    const int64_t available = size > resumePosition_ ? size - resumePosition_ : 0;

    TByteView bytes;
    std::vector<uint8_t> copy;
    // A memory stream is scanned in place, while any other stream has its remaining bytes copied
    // first.
    if (auto* memory = dynamic_cast<TCustomMemoryStream*>(stream_)) {
        if (available > 0) bytes = TByteView(memory->Memory() + resumePosition_, static_cast<size_t>(available));
    } else if (available > 0) {
        copy.resize(static_cast<size_t>(available));
        stream_->ReadBuffer(copy.data(), copy.size());
        bytes = TByteView(copy.data(), copy.size());
    }

    size_t i = 1;
    uint8_t b = 0, next = 0;
    while (bytes.U8(i, b) && bytes.U8(i + 1, next)) {
        if (b != 0xFF) {
            ++i;
        } else if (next == jpeg::kEOI) {
            // The stream is left just past the D9, and the new current segment points at its FF.
            stream_->SetPosition(resumePosition_ + static_cast<int64_t>(i) + 2);
            current_ = std::make_shared<TFoundJPEGSegment>(jpeg::kEOI, resumePosition_ + static_cast<int64_t>(i), false);
            lastMarker_ = jpeg::kEOI;
            return true;
        } else {
            // An FF followed by any byte but D9, such as the stuffed 00 in FF 00, moves the scan
            // past both bytes.
            i += 2;
        }
    }
    // When there is no end marker, the stream is left at its end.
    stream_->SetPosition(size);
    return false;
}

int64_t JPEGDataLength(TStream& stream) {
    const int64_t start = stream.Position();
    // The length is the whole rest of the stream until an end marker is found.
    int64_t length = stream.Size() - start;
    TJPEGHeaderParser parser(stream, MarkerSet({jpeg::kEOI}));
    while (parser.MoveNext()) {
        if (parser.Current()->MarkerNum() == jpeg::kEOI) {
            // Here the stream stands just past the FF D9, whether it was met as a marker or found
            // by scanning.
            length = stream.Position() - start;
            break;
        }
    }
    stream.SetPosition(start);
    return length;
}

}  // namespace orvella
