/*
 * Keeps the scan's view of the volume. SetUp derives chunk and buffer sizes from the geometry and
 * starts the ring. Take turns each buffer the scan first reaches into progress. Serve answers
 * requests from the current buffer, the next one or a stitched copy. Rebase and Reposition shift
 * BufferBase by whole buffers and report the current and held buffers to the ring through MoveTo.
 */
#include "recovery/ScanWindow.h"

#include <algorithm>
#include <cstring>

#include "base/Exceptions.h"
#include "recovery/ScanOutcome.h"

namespace orvella {

namespace {
// Below this a request could span more than two buffers.
constexpr int32_t kSmallestBuffer = 4 * TScanWindow::kMaxRequest;
}  // namespace

void TScanWindow::SetUp(IRawDevice& device, const DISK_GEOMETRY& g, int32_t chunkSizeOverride,
                        const std::atomic<bool>* abortRequested, int32_t bufferSizeOverride) {
    StopReading();  // the buffers are made anew below
    if (g.BytesPerSector == 0) throw EScanFailure::OfSystem(TScanFailure::sfZeroSectorSize, 0);
    VolumeSize = static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
    if (VolumeSize == 0) throw EScanFailure::OfSystem(TScanFailure::sfZeroSize, 0);
    // Rounded down to whole sectors: 520-byte sectors give 100824 sectors, a chunk of 52428480
    // bytes, while 512 or 4096 divide 50 MiB exactly.
    ChunkSize = static_cast<int32_t>((kChunkTarget / g.BytesPerSector) * g.BytesPerSector);
    if (chunkSizeOverride > 0) ChunkSize = chunkSizeOverride;
    // Whole sectors per read, so that a drive is read on its sector grid.
    BufferSize = static_cast<int32_t>((kBufferTarget / g.BytesPerSector) * g.BytesPerSector);
    // A sector too large for the 2 MiB target to leave room for four requests falls back to
    // reading a whole chunk at a time.
    if (BufferSize < kSmallestBuffer) BufferSize = ChunkSize;
    if (bufferSizeOverride > 0) BufferSize = bufferSizeOverride;
    BufferSize = std::min(BufferSize, ChunkSize);
    if (BufferSize < kSmallestBuffer) throw EScanFailure::OfSystem(TScanFailure::sfSectorSizeTooLarge, 0);
    // A 120 MiB volume in 50 MiB chunks gives 100 / 2.4, about 41.67 percent per chunk.
    ChunkPercent = 100.0L / (static_cast<long double>(VolumeSize) / static_cast<long double>(ChunkSize));

    ProgressPercent = 0;
    unreadFrom_ = 0;
    chunksCounted_ = 0;
    dataUsedUp_ = false;
    unreadableSectors_ = 0;
    holdFrom_ = kNothingHeld;
    stitch_ = AllocateLargeBuffer(static_cast<size_t>(kMaxRequest));
    ring_.Start(device, VolumeSize, static_cast<uint32_t>(BufferSize), abortRequested);
    BufferBase = 0;
    ScanPos = 0;
    next_ = nullptr;
    current_ = Take(0);
}

const uint8_t* TScanWindow::Take(uint64_t n) {
    const TScanWindowRing::TBuffer buffer = ring_.Take(n);
    // The ring's count runs up to each read, so the maximum keeps the highest count even when an
    // earlier buffer is taken again.
    unreadableSectors_ = std::max(unreadableSectors_, buffer.UnreadableSectors);
    const uint64_t offset = n * static_cast<uint64_t>(BufferSize);
    // A buffer taken again after a move back is not counted a second time.
    if (offset < unreadFrom_) return buffer.Data;  // taken before: the progress already counts it
    unreadFrom_ = offset + static_cast<uint64_t>(BufferSize);
    // Every chunk whose first byte lies in this buffer starts here; a buffer
    // past the end of the data still starts its chunk.
    const uint64_t chunk = static_cast<uint64_t>(ChunkSize);
    // With 2 MiB buffers and 50 MiB chunks, buffer 0 sets unreadFrom_ to 2 MiB and chunksStarted
    // to 1, and buffer 25, which ends at 52 MiB, makes it 2.
    const uint64_t chunksStarted = (unreadFrom_ + chunk - 1) / chunk;
    if (chunksCounted_ < chunksStarted) {
        ProgressPercent += ChunkPercent * static_cast<long double>(chunksStarted - chunksCounted_);
        chunksCounted_ = chunksStarted;
        if (OnChunkRead) OnChunkRead();
    }
    return buffer.Data;
}

uint64_t TScanWindow::HeldIndex() const {
    return holdFrom_ == kNothingHeld ? TScanWindowRing::kNone : holdFrom_ / static_cast<uint64_t>(BufferSize);
}

void TScanWindow::HoldFrom(uint64_t volumeOffset) {
    holdFrom_ = volumeOffset;
    ring_.MoveTo(CurrentIndex(), HeldIndex());
}

int32_t TScanWindow::CurrentDataLimit() const {
    if (dataUsedUp_ || BufferBase >= VolumeSize) return 0;
    return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(BufferSize), VolumeSize - BufferBase));
}

void TScanWindow::Rebase() {
    BufferBase += static_cast<uint64_t>(BufferSize);
    ScanPos -= BufferSize;
    current_ = next_;
    next_ = nullptr;
    ring_.MoveTo(CurrentIndex(), HeldIndex());
}

void TScanWindow::Reposition(uint64_t volumeOffset) {
    dataUsedUp_ = false;
    const uint64_t target = volumeOffset / static_cast<uint64_t>(BufferSize);
    if (target == CurrentIndex() + 1 && next_ != nullptr) Rebase();
    if (target != CurrentIndex()) {
        // The ring is moved before Take, as it requires for a buffer behind the current one, and
        // next_ is dropped because it no longer follows the target.
        ring_.MoveTo(target, HeldIndex());
        next_ = nullptr;
        current_ = Take(target);
        BufferBase = target * static_cast<uint64_t>(BufferSize);
    }
    ScanPos = static_cast<int32_t>(volumeOffset - BufferBase);
}

const uint8_t* TScanWindow::PeekBytes(int32_t n) { return Serve(n, true); }

const uint8_t* TScanWindow::TryPeekBytes(int32_t n) { return Serve(n, false); }

const uint8_t* TScanWindow::Serve(int32_t n, bool markEnd) {
    if (dataUsedUp_) return nullptr;
    const int64_t last = static_cast<int64_t>(ScanPos) + n - 1;
    const uint8_t* answer;
    if (last < BufferSize) {
        answer = current_ + ScanPos;
    } else {
        if (next_ == nullptr) next_ = Take(CurrentIndex() + 1);
        if (ScanPos >= BufferSize) {
            answer = next_ + (ScanPos - BufferSize);
        } else {
            // Straddling: with ScanPos = BufferSize - 10 and n = 30, 10 bytes come from the
            // current buffer and 20 from the next, copied into stitch_, which holds kMaxRequest
            // bytes.
            const int32_t k = BufferSize - ScanPos;
            uint8_t* stitch = stitch_.get();
            std::memcpy(stitch, current_ + ScanPos, static_cast<size_t>(k));
            std::memcpy(stitch + k, next_, static_cast<size_t>(n - k));
            answer = stitch;
        }
    }
    const bool pastEnd = VolumeOffset() + static_cast<uint64_t>(n) > VolumeSize;
    // When this rebases, ScanPos is already past BufferSize, so answer points into next_, which
    // becomes the current buffer and stays valid.
    if (next_ != nullptr && ScanPos > BufferSize + kRebaseSlack) Rebase();
    if (!pastEnd) return answer;
    // PeekBytes makes running past the end final; TryPeekBytes leaves dataUsedUp_ unset, so a
    // shorter request may still be served.
    if (markEnd) dataUsedUp_ = true;
    return nullptr;
}

}  // namespace orvella
