#include "recovery/JpegCarver.h"

#include "recovery/MarkerSearch.h"

#include <algorithm>
#include <cstring>

namespace orvella {

namespace {

constexpr uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint8_t kJfifId[5] = {'J', 'F', 'I', 'F', 0};
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // with its closing 00: 29 bytes

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kSOS = 0xDA;

bool IsStandaloneMarker(uint8_t m) { return m < 0x02 || (m >= 0xD0 && m <= 0xD9); }

// Start of frame, in any of its coding processes; C4 (Huffman tables), C8
// (reserved) and CC (arithmetic conditioning) share the range but are not.
bool IsFrameHeader(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// The stream keeps its buffer from picture to picture: a fresh one costs a
// page fault every 4 KiB of the next picture, and cards of 45-100 megapixel
// cameras hold one large picture after another. It keeps as much as a picture
// of the default limit makes it grow to (by half of what it has, each time);
// after a larger one, allowed by a higher limit, the buffer is handed back.
constexpr size_t kKeptStreamCapacity = TJpegCarver::kMaxPictureSize + TJpegCarver::kMaxPictureSize / 2;

}  // namespace

TJpegCarver::TJpegCarver(TScanWindow& window, TMemoryStream& pictureStream, const std::atomic<bool>& abortRequested,
                         TPictureHandler onPicture)
    : w_(window), stream_(pictureStream), abortRequested_(abortRequested), onPicture_(std::move(onPicture)) {}

bool TJpegCarver::IsPictureStart(const uint8_t* p) {
    if (p[0] != kMarker || p[1] != kSOI) return false;
    const uint8_t* id = p + 6;
    return std::memcmp(id, kExifId, sizeof kExifId) == 0 || std::memcmp(id, kJfifId, sizeof kJfifId) == 0 ||
           std::memcmp(id, kXmpId, sizeof kXmpId) == 0;
}

bool TJpegCarver::Running() const { return !abortRequested_.load(std::memory_order_relaxed) && !w_.DataUsedUp(); }

void TJpegCarver::Run() {
    while (Running() && FindNextStart()) {
        const TOutcome outcome = CarvePicture();
        if (outcome == TOutcome::Complete && frameSeen_) DeliverPicture();
        if (outcome == TOutcome::Dropped) GiveBackDroppedBytes();
        if (OnGivenUp) DeliverGivenUp(outcome);
        w_.HoldFrom(TScanWindow::kNothingHeld);
        if (stream_.Capacity() > kKeptStreamCapacity)
            stream_.ReleaseMemory();
        else
            stream_.Clear();
    }
}

void TJpegCarver::DeliverPicture() {
    if (stream_.Size() != 0) onPicture_(stream_, pictureStart_);
}

// Only a picture that reached its entropy-coded data can be continued; one
// cut short by an abort is not given up on, the user stopped the scan.
void TJpegCarver::DeliverGivenUp(TOutcome outcome) {
    const bool cut = outcome == TOutcome::RestartAtCandidate || (outcome == TOutcome::Ended && w_.DataUsedUp());
    if (!cut || !frameSeen_ || stream_.Size() == 0 || abortRequested_.load(std::memory_order_relaxed)) return;
    OnGivenUp(stream_, pictureStart_);
}

// The bytes of a dropped picture may hold intact pictures (the header of a
// deleted photo followed by other files' clusters), so the search goes on two
// bytes after its start rather than after the bytes walked.
void TJpegCarver::GiveBackDroppedBytes() {
    const uint64_t reached = w_.VolumeOffset();
    const bool insideEarlierDrop = pictureStart_ < givenBackTo_;
    givenBackTo_ = std::max(givenBackTo_, reached);
    if (!insideEarlierDrop) w_.Reposition(pictureStart_ + 2);
}

// Leaves ScanPos at the next picture start; false when the data ends first.
bool TJpegCarver::FindNextStart() {
    while (Running()) {
        const int32_t limit = w_.CurrentDataLimit();
        if (w_.ScanPos < w_.BufferSize && w_.ScanPos + kStartTestLength <= limit) {
            // Every start whose test bytes lie in this buffer, found in bulk.
            const uint8_t* base = w_.CurrentBufferData();
            const size_t lastStart = static_cast<size_t>(limit - kStartTestLength);
            const size_t from = static_cast<size_t>(w_.ScanPos);
            size_t x = from;
            for (;; ++x) {
                x = FindMarkerPair(base, x, lastStart, kSOI, kSOI);
                if (x > lastStart || IsPictureStart(base + x)) break;
            }
            const TProbed probed = ProbeSectorStarts(base, from, std::min(x, lastStart + 1));
            if (probed == TProbed::VolumeEnded) return false;
            if (probed == TProbed::FileTaken) continue;
            if (x <= lastStart) {
                w_.ScanPos = static_cast<int32_t>(x);
                return true;
            }
            w_.ScanPos = limit - kStartTestLength + 1;
            if (abortRequested_.load(std::memory_order_relaxed)) return false;
        }
        // Near a buffer border or the end of the data: one position at a time.
        const uint8_t* bytes = w_.PeekBytes(kStartTestLength);
        if (bytes == nullptr) return false;
        if (OtherKinds != nullptr && w_.VolumeOffset() % TOtherKindsProbe::kProbeAlignment == 0) {
            const TProbed probed = ProbeAt(w_.VolumeOffset(), bytes);
            if (probed == TProbed::VolumeEnded) return false;
            if (probed == TProbed::FileTaken) continue;
        }
        if (IsPictureStart(bytes)) return true;
        ++w_.ScanPos;
    }
    return false;
}

// The sector starts among the buffer positions [from, to), each of whose
// probe bytes lie in the buffer.
TJpegCarver::TProbed TJpegCarver::ProbeSectorStarts(const uint8_t* base, size_t from, size_t to) {
    if (OtherKinds == nullptr) return TProbed::Nothing;
    constexpr uint64_t kAlign = TOtherKindsProbe::kProbeAlignment;
    const uint64_t first = (w_.BufferBase + from + kAlign - 1) / kAlign * kAlign;
    for (uint64_t offset = first; offset < w_.BufferBase + to; offset += kAlign) {
        const TProbed probed = ProbeAt(offset, base + (offset - w_.BufferBase));
        if (probed != TProbed::Nothing) return probed;
    }
    return TProbed::Nothing;
}

TJpegCarver::TProbed TJpegCarver::ProbeAt(uint64_t volumeOffset, const uint8_t* bytes) {
    uint64_t end = 0;
    if (!TOtherKindsProbe::MayStart(bytes) || !OtherKinds->Probe(volumeOffset, bytes, end)) return TProbed::Nothing;
    if (end >= w_.VolumeSize) return TProbed::VolumeEnded;
    w_.Reposition(end);
    return TProbed::FileTaken;
}

TJpegCarver::TOutcome TJpegCarver::CarvePicture() {
    const uint8_t* soi = w_.PeekBytes(2);
    if (soi == nullptr) return TOutcome::Ended;
    pictureStart_ = w_.VolumeOffset();
    w_.HoldFrom(pictureStart_);  // a dropped picture sends the search back here
    frameSeen_ = false;
    Append(soi, 2);
    w_.ScanPos += 2;

    const TOutcome outcome = WalkSegments();
    return outcome == TOutcome::Undecided ? CopyEntropyCodedData() : outcome;
}

// Follows the marker segments by their length fields up to the start of scan.
// An end-of-image marker before it is copied like any standalone marker. A
// segment that does not begin with FF means the lengths were read from other
// data: the picture is dropped there.
TJpegCarver::TOutcome TJpegCarver::WalkSegments() {
    while (Running()) {
        const uint8_t* h = w_.PeekBytes(4);
        if (h == nullptr) return TOutcome::Ended;
        if (h[0] != kMarker) return TOutcome::Dropped;
        const uint8_t marker = h[1];
        NoteSegment(marker);
        if (IsStandaloneMarker(marker)) {
            Append(h, 2);
            w_.ScanPos += 2;
        } else {
            const int32_t length = h[2] * 256 + h[3] + 2;
            const uint8_t* segment = w_.PeekBytes(length);
            if (segment == nullptr) return TOutcome::Ended;
            Append(segment, static_cast<size_t>(length));
            w_.ScanPos += length;
            if (marker == kSOS) return TOutcome::Undecided;  // no size test: the data decides
        }
        if (OverLimit()) return TOutcome::Dropped;
    }
    return TOutcome::Ended;
}

void TJpegCarver::NoteSegment(uint8_t marker) {
    if (IsFrameHeader(marker)) frameSeen_ = true;
}

// Copies entropy-coded data up to the first FF D9. Inside that data FF is
// only ever followed by 00 or a marker, so an FF D8 that starts a picture
// means this one was cut off and the next begins: this one is dropped and
// the search resumes at that start, so the intact picture is not lost.
TJpegCarver::TOutcome TJpegCarver::CopyEntropyCodedData() {
    while (Running()) {
        TOutcome outcome;
        if (CopyEntropyInBuffer(outcome)) return outcome;
        outcome = EntropyStep();
        if (outcome != TOutcome::Undecided) return outcome;
    }
    return TOutcome::Ended;
}

// The bulk copy inside the current buffer, over every position whose step is
// decided by bytes held there. Answers true when the picture was decided.
bool TJpegCarver::CopyEntropyInBuffer(TOutcome& outcome) {
    const int32_t limit = w_.CurrentDataLimit();
    const int32_t q = w_.ScanPos;
    if (q >= w_.BufferSize || q + 2 > limit) return false;

    const uint8_t* base = w_.CurrentBufferData();
    const int32_t lastStep = limit - 2;  // a step needs its two bytes in the buffer
    int32_t stop = lastStep + 1;         // first position not copied as a plain byte
    bool decided = false;
    for (size_t x = static_cast<size_t>(q);; ++x) {
        x = FindMarkerPair(base, x, static_cast<size_t>(lastStep), kEOI, kSOI);
        if (x > static_cast<size_t>(lastStep)) break;
        const bool startTestFits = static_cast<int64_t>(x) + kStartTestLength <= limit;
        if (base[x + 1] == kEOI || (startTestFits && IsPictureStart(base + x))) {
            stop = static_cast<int32_t>(x);
            decided = true;
            break;
        }
        if (!startTestFits) {  // the start test needs bytes beyond this buffer
            stop = static_cast<int32_t>(x);
            break;
        }
    }

    // The size test follows every plain byte: the byte that takes the stream
    // past the limit drops the picture, and the scan goes on two bytes later.
    const int64_t budget = std::max<int64_t>(0, MaxPictureSize - stream_.Size());
    if (static_cast<int64_t>(q) + budget < stop) {
        w_.ScanPos = static_cast<int32_t>(q + budget + 2);
        outcome = TOutcome::Dropped;
        return true;
    }
    Append(base + q, static_cast<size_t>(stop - q));
    w_.ScanPos = stop;
    if (!decided) return false;
    if (base[stop + 1] == kEOI) {
        Append(base + stop, 2);
        w_.ScanPos = stop + 2;
        outcome = TOutcome::Complete;
    } else {
        outcome = TOutcome::RestartAtCandidate;  // ScanPos stays on the new start
    }
    return true;
}

// One byte of entropy-coded data, the literal way, for positions near a
// buffer border or the end of the data.
TJpegCarver::TOutcome TJpegCarver::EntropyStep() {
    const uint8_t* pair = w_.PeekBytes(2);
    if (pair == nullptr) return TOutcome::Ended;
    const uint8_t first = pair[0];
    const uint8_t second = pair[1];
    if (first == kMarker && second == kEOI) {
        Append(pair, 2);
        w_.ScanPos += 2;
        return TOutcome::Complete;
    }
    if (first == kMarker && second == kSOI) {
        const uint8_t* start = w_.TryPeekBytes(kStartTestLength);
        if (start != nullptr && IsPictureStart(start)) return TOutcome::RestartAtCandidate;
    }
    Append(&first, 1);
    if (OverLimit()) {
        w_.ScanPos += 2;
        return TOutcome::Dropped;
    }
    w_.ScanPos += 1;
    return TOutcome::Undecided;
}

}  // namespace orvella
