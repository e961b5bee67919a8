#pragma once
// The reading side of the scan window: a ring of buffers that a thread of its
// own fills with consecutive buffers of the volume, several ahead of the one
// the scan is in, so that reading and searching overlap.
//
// The buffers are small on purpose. A buffer is searched while the bytes its
// read put there are still in the processor's cache; buffers of tens of
// megabytes sent every byte out to memory after the read and back in for the
// search, and that cost more than the search itself.
//
// Neither side wakes the other for every buffer: the scan, once it has to
// wait, sleeps until a few buffers are there (or no more are coming), and the
// thread, once the ring is full, sleeps until there is room for a few. A wake
// costs little on an idle machine, but on a busy one the woken thread may
// wait for a processor each time.
//
// Buffer n of the volume (its bytes from n * buffer size on) always goes into
// slot n % kSlots, so a slot says by itself which buffer it holds. A buffer
// stays until a read needs its slot again. The scan may ask for the buffers
// from a given one on to be kept (a picture being copied may be dropped and
// searched again from its start): the read ahead then stops short of their
// slots for as long as the ring has room for them.
//
// While the thread runs, only it reads the volume. A read's error and the
// unreadable sectors counted up to it wait in the slot until the scan takes
// the buffer.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/LargeBuffer.h"
#include "recovery/ChunkReader.h"

namespace orvella {

class TScanWindowRing {
public:
    // 32 MiB: while the scan writes out pictures, the thread banks enough
    // for the stretch without pictures after them, which the scan goes
    // through faster than a read.
    static constexpr int32_t kSlots = 16;
    static constexpr uint64_t kReadAhead = 14;  // buffers read beyond the scan's current one
    static constexpr uint64_t kBatch = 4;       // buffers a wake lets the other side go on for
    static constexpr uint64_t kNone = UINT64_MAX;

    struct TBuffer {
        const uint8_t* Data;
        uint64_t UnreadableSectors;  // counted up to and with this buffer's read
    };

    TScanWindowRing() = default;
    TScanWindowRing(const TScanWindowRing&) = delete;
    TScanWindowRing& operator=(const TScanWindowRing&) = delete;
    ~TScanWindowRing();

    // Makes the slots and starts the thread; reading starts with buffer 0.
    void Start(IRawDevice& device, uint64_t volumeSize, uint32_t bufferSize, const std::atomic<bool>* abortRequested);
    // Waits for the read in progress and ends the thread. A buffer taken
    // afterwards is read on the calling thread.
    void Stop();

    // The scan works in buffer current now; the buffers from keep on
    // (kNone: none) should stay while the ring has room. Before Take of a
    // buffer behind the current one, the scan moves there first.
    void MoveTo(uint64_t current, uint64_t keep);
    // Buffer n: at once when its slot holds it, else once it has been read.
    // Raises the error its read raised. Its bytes stay valid while n is the
    // current buffer or the one after it.
    TBuffer Take(uint64_t n);

private:
    struct TSlot {
        uint64_t Buffer = kNone;  // the buffer it holds, or is being filled with
        bool Ready = false;       // its read has ended
        std::exception_ptr Error;
        uint64_t UnreadableSectors = 0;
    };

    void ReadAhead();  // the thread
    bool NextReadDue();
    void Read(uint64_t n, TSlot& slot);
    void UpdateReadLimit();
    bool Holds(uint64_t n) const;
    bool ReadEnded(uint64_t n) const;
    bool ScanMayGoOn() const;
    bool ThreadMayGoOn();
    uint8_t* SlotData(uint64_t n) const { return memory_.get() + static_cast<size_t>(n % kSlots) * bufferSize_; }
    bool AbortRequested() const { return abortRequested_ && abortRequested_->load(std::memory_order_relaxed); }

    uint32_t bufferSize_ = 0;
    uint64_t bufferCount_ = 0;  // buffers holding volume data
    const std::atomic<bool>* abortRequested_ = nullptr;
    TByteArrayBig memory_;
    std::unique_ptr<TChunkReader> reader_;  // the thread's while it runs

    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;      // for the thread: a read is due, or the end
    std::condition_variable readDone_;  // for the scan
    TSlot slots_[kSlots];
    uint64_t current_ = 0;
    uint64_t keep_ = kNone;
    uint64_t wanted_ = kNone;    // a buffer the scan waits for, read even when nothing else is
    uint64_t nextRead_ = 0;
    uint64_t readLimit_ = 0;     // the last buffer that may be read now
    uint64_t lastRead_ = kNone;  // the buffer whose read ended last
    uint64_t scanWaitsFor_ = kNone;
    bool threadWaits_ = false;   // no read is due
    bool failed_ = false;        // a read failed: no reading ahead until the scan asks again
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace orvella
