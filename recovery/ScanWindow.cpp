#include "recovery/ScanWindow.h"

#include <algorithm>
#include <cstring>

#include "base/Exceptions.h"

namespace orvella {

namespace {
// Below this a request could span more than two chunks.
constexpr int32_t kSmallestChunk = 4 * TScanWindow::kMaxRequest;
// Piece size for reading again around a read error, before single sectors.
constexpr uint32_t kRescuePiece = 65536;
}  // namespace

void TScanWindow::SetUp(IRawDevice& device, const DISK_GEOMETRY& g, int32_t chunkSizeOverride) {
    device_ = &device;
    sectorSize_ = g.BytesPerSector;
    if (g.BytesPerSector == 0) throw Exception("The drive reports a sector size of 0");
    VolumeSize = static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
    if (VolumeSize == 0) throw Exception("The drive reports a size of 0");
    ChunkSize = static_cast<int32_t>((kChunkTarget / g.BytesPerSector) * g.BytesPerSector);
    if (chunkSizeOverride > 0) ChunkSize = chunkSizeOverride;
    if (ChunkSize < kSmallestChunk) throw Exception("The drive's sector size is too large");
    ChunkPercent = 100.0L / (static_cast<long double>(VolumeSize) / static_cast<long double>(ChunkSize));

    // Untouched pages of these buffers cost no memory; the stitch buffer only
    // ever receives a request's worth of bytes.
    for (int i = 2; i >= 0; --i) ScanBuffers[i].reset(new uint8_t[static_cast<size_t>(ChunkSize)]);
    ScanPos = 0;
    CurrentBuffer = 1;
    NextChunkLoaded = false;
    ReadChunk(1);
    if (LastReadCount == 0) dataUsedUp_ = true;
}

void TScanWindow::ReadChunk(int32_t bufferIndex) {
    LastReadCount = ReadRescuingSectors(nextReadOffset_, ScanBuffers[bufferIndex].get(), static_cast<uint32_t>(ChunkSize));
    nextReadOffset_ += LastReadCount;
    ProgressPercent += ChunkPercent;
    if (OnChunkRead) OnChunkRead();
}

// Cards that need rescuing often have bad sectors: a failed read is tried
// again in smaller pieces and then sector by sector; a sector that still
// fails reads as zeros and is counted, and the scan goes on.
uint32_t TScanWindow::ReadRescuingSectors(uint64_t offset, uint8_t* buffer, uint32_t length) {
    int error = 0;
    int64_t got = device_->ReadAt(offset, buffer, length, error);
    if (got >= 0) return static_cast<uint32_t>(got);

    const uint32_t piece = std::max(kRescuePiece - kRescuePiece % sectorSize_, sectorSize_);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t pieceLength = std::min(piece, length - done);
        got = device_->ReadAt(offset + done, buffer + done, pieceLength, error);
        if (got < 0) {
            for (uint32_t s = 0; s < pieceLength && got != 0; s += sectorSize_) {
                const uint32_t sectorLength = std::min(sectorSize_, pieceLength - s);
                got = device_->ReadAt(offset + done + s, buffer + done + s, sectorLength, error);
                if (got < 0) {
                    std::memset(buffer + done + s, 0, sectorLength);
                    ++unreadableSectors_;
                    got = sectorLength;
                }
                if (static_cast<uint32_t>(got) < sectorLength) return done + s + static_cast<uint32_t>(got);
            }
            got = pieceLength;
        }
        if (static_cast<uint32_t>(got) < pieceLength) return done + static_cast<uint32_t>(got);
        done += pieceLength;
    }
    return done;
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
            ReadChunk(other);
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
        CurrentBuffer = 3 - CurrentBuffer;
    }
    if (!pastEnd) return answer;
    if (markEnd) {
        LastReadCount = 0;
        dataUsedUp_ = true;
    }
    return nullptr;
}

}  // namespace orvella
