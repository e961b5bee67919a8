#pragma once
// The scan window: reads the volume front to back and hands the carver any
// short run of bytes at the scan position as one block, stitching runs that
// straddle two buffers.
//
// The volume is read in buffers of 2 MiB into a ring of 16 that a thread of
// its own keeps filled several buffers ahead of the scan (see
// TScanWindowRing). ScanPos counts from the start of the current buffer and
// may run past its end, into the next one, until the window is rebased (at the
// first request made more than 50 bytes past it).
//
// Progress is counted in chunks of 50 MiB: a chunk counts once the scan takes
// the buffer holding its first byte. A buffer read ahead counts (progress,
// unreadable sectors) only once the scan takes it; a read error raised while
// reading ahead reaches the scan at that moment too.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/LargeBuffer.h"
#include "recovery/ScanWindowRing.h"

namespace orvella {

class TScanWindow {
public:
    TScanWindow() = default;
    TScanWindow(const TScanWindow&) = delete;
    TScanWindow& operator=(const TScanWindow&) = delete;

    static constexpr uint32_t kChunkTarget = 52428800;  // 50 MiB of progress per chunk
    static constexpr uint32_t kBufferTarget = 2097152;  // 2 MiB per read
    static constexpr int32_t kRebaseSlack = 50;
    static constexpr int32_t kMaxRequest = 65537;        // a segment of 65,535 bytes plus its marker

    // Called after every chunk the scan comes to for the first time, so that
    // the progress can be published.
    std::function<void()> OnChunkRead;

    // Works out the sizes, allocates the buffers, starts reading and waits
    // for the first buffer. chunkSizeOverride and bufferSizeOverride (tests
    // only) replace the 50 MiB chunk and the 2 MiB buffer; a buffer is never
    // larger than a chunk. The abort flag is watched during the rescue of bad
    // sectors.
    void SetUp(IRawDevice& device, const DISK_GEOMETRY& geometry, int32_t chunkSizeOverride = 0,
               const std::atomic<bool>* abortRequested = nullptr, int32_t bufferSizeOverride = 0);

    // The volume offset of ScanPos.
    uint64_t VolumeOffset() const { return BufferBase + static_cast<uint64_t>(ScanPos); }
    // Moves the scan position back (or on) to a volume offset. Buffers the
    // ring still holds are not read again.
    void Reposition(uint64_t volumeOffset);

    // Waits for the read in progress and reads nothing ahead any more.
    // Called before the device goes: a read must not outlive it.
    void StopReading() { ring_.Stop(); }

    // The scan may come back to volumeOffset (the start of the picture being
    // copied): the buffers from there on are kept while the ring has room for
    // them. kNothingHeld lets reading ahead go on.
    static constexpr uint64_t kNothingHeld = UINT64_MAX;
    void HoldFrom(uint64_t volumeOffset);

    // The n volume bytes from ScanPos on (1 <= n <= kMaxRequest), valid until the
    // next call. When they reach past the volume's data, DataUsedUp() becomes
    // true and the answer is null; so is every answer after that.
    const uint8_t* PeekBytes(int32_t n);
    // The same, but a run past the data answers null and ends nothing.
    const uint8_t* TryPeekBytes(int32_t n);

    // The bytes from the start of the current buffer to the end of what it
    // holds of the volume (0 once the data is used up). For bulk scanning
    // from ScanPos while ScanPos < BufferSize.
    int32_t CurrentDataLimit() const;
    const uint8_t* CurrentBufferData() const { return current_; }

    // A request reached past the end of the volume's data: the scan is over.
    bool DataUsedUp() const { return dataUsedUp_; }
    uint64_t UnreadableSectors() const { return unreadableSectors_; }

    uint64_t VolumeSize = 0;
    int32_t ChunkSize = 0;   // the unit of progress
    int32_t BufferSize = 0;  // the unit of reading
    long double ChunkPercent = 0;
    long double ProgressPercent = 0;
    uint64_t BufferBase = 0;  // the volume offset of the current buffer's first byte
    int32_t ScanPos = 0;

private:
    const uint8_t* Serve(int32_t n, bool markEnd);
    void Rebase();
    uint64_t CurrentIndex() const { return BufferBase / static_cast<uint64_t>(BufferSize); }
    uint64_t HeldIndex() const;
    // Buffer n's bytes; counts it when the scan comes to it for the first time.
    const uint8_t* Take(uint64_t n);

    TScanWindowRing ring_;
    TByteArrayBig stitch_;               // receives a request that straddles two buffers
    const uint8_t* current_ = nullptr;  // the current buffer's bytes
    const uint8_t* next_ = nullptr;     // the next buffer's, once taken
    uint64_t unreadFrom_ = 0;           // buffers from here on have not been taken yet
    uint64_t chunksCounted_ = 0;
    bool dataUsedUp_ = false;
    uint64_t unreadableSectors_ = 0;    // as of the last buffer the scan took
    uint64_t holdFrom_ = kNothingHeld;
};

}  // namespace orvella
