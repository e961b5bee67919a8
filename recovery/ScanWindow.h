#pragma once
// The scan window: reads the volume front to back in large chunks and hands
// the carver any short run of bytes at the scan position as one block, reading
// the next chunk ahead and stitching runs that straddle two chunks.
//
// Two chunk buffers hold consecutive chunks; ScanPos counts from the start of
// the current one and may run past its end, into the other buffer, until the
// window is rebased (at the first request made more than 50 bytes past it).
//
// While the carver searches the current chunk, the next one is read into the
// other buffer on a thread of its own, so that reading and searching overlap
// (two cores instead of one taking turns). A chunk read ahead counts (progress,
// unreadable sectors) only once the scan takes it; a read error raised while
// reading ahead reaches the scan at that moment too.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "platform/LargeBuffer.h"
#include "recovery/ChunkReader.h"

namespace orvella {

class TScanWindow {
public:
    TScanWindow() = default;
    TScanWindow(const TScanWindow&) = delete;
    TScanWindow& operator=(const TScanWindow&) = delete;
    // Waits for a chunk still being read ahead: its buffer goes with the window.
    ~TScanWindow();

    static constexpr uint32_t kChunkTarget = 52428800;  // 50 MiB per read
    static constexpr int32_t kRebaseSlack = 50;
    static constexpr int32_t kMaxRequest = 65537;        // a segment of 65,535 bytes plus its marker

    // Called after every chunk read for the first time, so that the progress
    // can be published.
    std::function<void()> OnChunkRead;

    // Works out the sizes, allocates the buffers and makes the first read.
    // chunkSizeOverride (tests only) replaces the 50 MiB chunk. The abort flag
    // is watched during the rescue of bad sectors.
    void SetUp(IRawDevice& device, const DISK_GEOMETRY& geometry, int32_t chunkSizeOverride = 0,
               const std::atomic<bool>* abortRequested = nullptr);

    // The volume offset of ScanPos.
    uint64_t VolumeOffset() const { return ChunkBase + static_cast<uint64_t>(ScanPos); }
    // Moves the scan position back (or on) to a volume offset. Bytes still
    // held by either buffer are not read again.
    void Reposition(uint64_t volumeOffset);

    // Waits for a read ahead to end and drops it; no read starts after this.
    // Called before the device goes: a read ahead must not outlive it.
    void StopReading();

    // The scan may come back to volumeOffset (the start of the picture being
    // copied): the chunk holding it is kept rather than given up to a read
    // ahead. kNothingHeld lets reading ahead go on.
    static constexpr uint64_t kNothingHeld = UINT64_MAX;
    void HoldFrom(uint64_t volumeOffset);

    // The n volume bytes from ScanPos on (1 <= n <= kMaxRequest), valid until the
    // next call. When they reach past the volume's data, LastReadCount becomes 0
    // and DataUsedUp() true: the caller must not use them.
    const uint8_t* PeekBytes(int32_t n);
    // The same, but a run past the data answers null and ends nothing.
    const uint8_t* TryPeekBytes(int32_t n);

    // The bytes from ScanPos to the end of what the current buffer holds of
    // the volume (0 when ScanPos lies beyond it). For bulk scanning.
    int32_t CurrentDataLimit() const { return NextChunkLoaded ? ChunkSize : static_cast<int32_t>(LastReadCount); }
    const uint8_t* CurrentBufferData() const { return ScanBuffers[CurrentBuffer].get(); }

    // A request reached past the end of the volume's data: the scan is over.
    bool DataUsedUp() const { return dataUsedUp_; }
    uint64_t UnreadableSectors() const { return unreadableSectors_; }

    uint64_t VolumeSize = 0;
    int32_t ChunkSize = 0;
    long double ChunkPercent = 0;
    long double ProgressPercent = 0;
    TByteArrayBig ScanBuffers[3];  // [0] stitch buffer, [1] and [2] chunk buffers
    int32_t CurrentBuffer = 1;
    uint64_t ChunkBase = 0;  // the volume offset of the current buffer's first byte
    int32_t ScanPos = 0;
    bool NextChunkLoaded = false;
    uint32_t LastReadCount = 0;

private:
    const uint8_t* Serve(int32_t n, bool markEnd);
    void ReadChunk(int32_t bufferIndex, uint64_t offset);
    // Starts reading the chunk after the current one into the other buffer.
    void ReadNextChunkAhead();
    // Waits for a read ahead; the chunk it read when it is the one asked
    // for (its errors raised), otherwise nothing (the read is dropped).
    std::optional<uint32_t> TakeReadAhead(int32_t bufferIndex, uint64_t offset);
    void CountChunk(int32_t bufferIndex, uint64_t offset, uint32_t count);

    static constexpr uint64_t kNoChunk = UINT64_MAX;
    std::unique_ptr<TChunkReader> reader_;
    uint64_t bufferChunk_[3] = {kNoChunk, kNoChunk, kNoChunk};  // the volume offset each buffer holds
    uint64_t unreadFrom_ = 0;  // chunks from here on have not been read yet
    bool dataUsedUp_ = false;
    uint64_t unreadableSectors_ = 0;  // as of the last chunk the scan took
    uint64_t holdFrom_ = kNothingHeld;
    bool stopped_ = false;
    // The read ahead: its buffer, its volume offset and its result. Declared
    // last, so that it is waited for before the buffers go.
    int32_t aheadBuffer_ = 0;
    uint64_t aheadOffset_ = kNoChunk;
    std::future<uint32_t> ahead_;
};

}  // namespace orvella
