#include "recovery/ScanWindow.h"

#include <algorithm>
#include <cstring>

#include "base/Exceptions.h"
#include "recovery/ScanOutcome.h"

namespace orvella {

namespace {
// Below this a request could span more than two chunks.
constexpr int32_t kSmallestChunk = 4 * TScanWindow::kMaxRequest;
}  // namespace

TScanWindow::~TScanWindow() { StopReading(); }

void TScanWindow::StopReading() {
    stopped_ = true;
    if (ahead_.valid()) ahead_.wait();
}

void TScanWindow::SetUp(IRawDevice& device, const DISK_GEOMETRY& g, int32_t chunkSizeOverride,
                        const std::atomic<bool>* abortRequested) {
    StopReading();  // the buffers are made anew below
    stopped_ = false;
    if (g.BytesPerSector == 0) throw EScanFailure::OfSystem(TScanFailure::sfZeroSectorSize, 0);
    VolumeSize = static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
    if (VolumeSize == 0) throw EScanFailure::OfSystem(TScanFailure::sfZeroSize, 0);
    ChunkSize = static_cast<int32_t>((kChunkTarget / g.BytesPerSector) * g.BytesPerSector);
    if (chunkSizeOverride > 0) ChunkSize = chunkSizeOverride;
    if (ChunkSize < kSmallestChunk) throw EScanFailure::OfSystem(TScanFailure::sfSectorSizeTooLarge, 0);
    ChunkPercent = 100.0L / (static_cast<long double>(VolumeSize) / static_cast<long double>(ChunkSize));

    // The stitch buffer only ever receives one request's bytes.
    ScanBuffers[2] = AllocateLargeBuffer(static_cast<size_t>(ChunkSize));
    ScanBuffers[1] = AllocateLargeBuffer(static_cast<size_t>(ChunkSize));
    ScanBuffers[0] = AllocateLargeBuffer(static_cast<size_t>(kMaxRequest));
    ScanPos = 0;
    ChunkBase = 0;
    CurrentBuffer = 1;
    NextChunkLoaded = false;
    reader_ = std::make_unique<TChunkReader>(device, VolumeSize, static_cast<uint32_t>(ChunkSize), abortRequested);
    ReadChunk(1, 0);
    if (LastReadCount == 0) dataUsedUp_ = true;
    ReadNextChunkAhead();
}

void TScanWindow::ReadChunk(int32_t bufferIndex, uint64_t offset) {
    const std::optional<uint32_t> readAhead = TakeReadAhead(bufferIndex, offset);
    bufferChunk_[bufferIndex] = kNoChunk;  // in case the read raises
    const uint32_t count = readAhead ? *readAhead : reader_->ReadChunk(offset, ScanBuffers[bufferIndex].get());
    CountChunk(bufferIndex, offset, count);
}

void TScanWindow::CountChunk(int32_t bufferIndex, uint64_t offset, uint32_t count) {
    LastReadCount = count;
    bufferChunk_[bufferIndex] = offset;
    unreadableSectors_ = reader_->UnreadableSectors();
    if (offset < unreadFrom_) return;  // read again: the progress already counts it
    unreadFrom_ = offset + static_cast<uint64_t>(ChunkSize);
    ProgressPercent += ChunkPercent;
    if (OnChunkRead) OnChunkRead();
}

void TScanWindow::HoldFrom(uint64_t volumeOffset) {
    holdFrom_ = volumeOffset;
    ReadNextChunkAhead();
}

void TScanWindow::ReadNextChunkAhead() {
    const uint64_t next = ChunkBase + static_cast<uint64_t>(ChunkSize);
    // The other buffer may hold the chunk before, where a picture being
    // copied began; it stays until the picture is done with.
    if (stopped_ || NextChunkLoaded || ahead_.valid() || next >= VolumeSize || holdFrom_ < ChunkBase) return;
    const int32_t other = 3 - CurrentBuffer;
    bufferChunk_[other] = kNoChunk;  // its chunk is being replaced
    aheadBuffer_ = other;
    aheadOffset_ = next;
    uint8_t* buffer = ScanBuffers[other].get();
    TChunkReader* reader = reader_.get();
    ahead_ = std::async(std::launch::async, [reader, buffer, next] { return reader->ReadChunk(next, buffer); });
}

std::optional<uint32_t> TScanWindow::TakeReadAhead(int32_t bufferIndex, uint64_t offset) {
    if (!ahead_.valid()) return std::nullopt;
    std::future<uint32_t> ahead = std::move(ahead_);
    if (aheadBuffer_ == bufferIndex && aheadOffset_ == offset) return ahead.get();
    // Not the chunk asked for (the scan went back): whatever became of that
    // read, the chunk is read again when the scan comes to it.
    ahead.wait();
    return std::nullopt;
}

void TScanWindow::Reposition(uint64_t volumeOffset) {
    const uint64_t chunk = static_cast<uint64_t>(ChunkSize);
    const int32_t other = 3 - CurrentBuffer;
    const uint64_t heldEnd = ChunkBase + (NextChunkLoaded ? 2 * chunk : chunk);
    if (volumeOffset >= ChunkBase && volumeOffset < heldEnd) {
        ScanPos = static_cast<int32_t>(volumeOffset - ChunkBase);
        return;
    }
    const uint64_t target = volumeOffset / chunk * chunk;
    if (!NextChunkLoaded && ChunkBase >= chunk && target == ChunkBase - chunk && bufferChunk_[other] == target) {
        // The chunk before is still in the other buffer: it becomes current,
        // and the current one becomes its loaded successor.
        CurrentBuffer = other;
        NextChunkLoaded = true;
    } else {
        NextChunkLoaded = false;
        ReadChunk(CurrentBuffer, target);
    }
    ChunkBase = target;
    ScanPos = static_cast<int32_t>(volumeOffset - target);
    dataUsedUp_ = LastReadCount == 0 && !NextChunkLoaded;
    ReadNextChunkAhead();
}

const uint8_t* TScanWindow::PeekBytes(int32_t n) { return Serve(n, true); }

const uint8_t* TScanWindow::TryPeekBytes(int32_t n) { return Serve(n, false); }

const uint8_t* TScanWindow::Serve(int32_t n, bool markEnd) {
    const int64_t last = static_cast<int64_t>(ScanPos) + n - 1;
    const uint8_t* answer;
    if (last < ChunkSize) {
        answer = ScanBuffers[CurrentBuffer].get() + ScanPos;
    } else {
        const int32_t other = 3 - CurrentBuffer;
        if (!NextChunkLoaded) {
            NextChunkLoaded = true;
            ReadChunk(other, ChunkBase + static_cast<uint64_t>(ChunkSize));
        }
        if (ScanPos > ChunkSize) {
            answer = ScanBuffers[other].get() + (ScanPos - ChunkSize);
        } else {
            const int32_t k = ChunkSize - ScanPos;
            uint8_t* stitch = ScanBuffers[0].get();
            std::memcpy(stitch, ScanBuffers[CurrentBuffer].get() + ScanPos, static_cast<size_t>(k));
            std::memcpy(stitch + k, ScanBuffers[other].get(), static_cast<size_t>(n - k));
            answer = stitch;
        }
    }
    // Where the data ends, counted from the start of the current buffer: the
    // newest chunk read is the other buffer's while it is loaded.
    const int64_t dataEnd = NextChunkLoaded ? static_cast<int64_t>(ChunkSize) + LastReadCount : LastReadCount;
    const bool pastEnd = static_cast<int64_t>(ScanPos) + n > dataEnd;

    if (NextChunkLoaded && ScanPos > ChunkSize + kRebaseSlack) {
        NextChunkLoaded = false;
        ScanPos -= ChunkSize;
        ChunkBase += static_cast<uint64_t>(ChunkSize);
        CurrentBuffer = 3 - CurrentBuffer;
        ReadNextChunkAhead();
    }
    if (!pastEnd) return answer;
    if (markEnd) {
        LastReadCount = 0;
        dataUsedUp_ = true;
    }
    return nullptr;
}

}  // namespace orvella
