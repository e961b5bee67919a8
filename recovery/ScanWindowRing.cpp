#include "recovery/ScanWindowRing.h"

#include <algorithm>

namespace orvella {

static_assert(TScanWindowRing::kReadAhead + 1 < TScanWindowRing::kSlots,
              "the current buffer, the next one and the reads ahead each need a slot of their own");
static_assert(TScanWindowRing::kBatch <= TScanWindowRing::kReadAhead, "a batch is read ahead of the current buffer");

TScanWindowRing::~TScanWindowRing() { Stop(); }

void TScanWindowRing::Start(IRawDevice& device, uint64_t volumeSize, uint32_t bufferSize,
                            const std::atomic<bool>* abortRequested) {
    Stop();
    bufferSize_ = bufferSize;
    bufferCount_ = (volumeSize + bufferSize - 1) / bufferSize;
    abortRequested_ = abortRequested;
    memory_ = AllocateLargeBuffer(static_cast<size_t>(bufferSize) * kSlots);
    reader_ = std::make_unique<TChunkReader>(device, volumeSize, bufferSize, abortRequested);
    for (TSlot& slot : slots_) slot = TSlot();
    current_ = 0;
    keep_ = kNone;
    wanted_ = kNone;
    nextRead_ = 0;
    lastRead_ = kNone;
    scanWaitsFor_ = kNone;
    threadWaits_ = false;
    failed_ = false;
    stopping_ = false;
    UpdateReadLimit();
    thread_ = std::thread([this] { ReadAhead(); });
}

void TScanWindowRing::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TScanWindowRing::MoveTo(uint64_t current, uint64_t keep) {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = current;
        keep_ = keep;
        UpdateReadLimit();
        wake = threadWaits_ && ThreadMayGoOn();
    }
    if (wake) wake_.notify_one();
}

TScanWindowRing::TBuffer TScanWindowRing::Take(uint64_t n) {
    TSlot& slot = slots_[n % kSlots];
    std::unique_lock<std::mutex> lock(mutex_);
    if (slot.Buffer != n) {
        if (thread_.joinable()) {
            // Neither there nor on its way: it is the next read, whatever was planned.
            wanted_ = n;
            nextRead_ = n;
            failed_ = false;
            UpdateReadLimit();
            wake_.notify_one();
        } else {
            Read(n, slot);
        }
    }
    if (!ReadEnded(n)) {
        scanWaitsFor_ = n;
        readDone_.wait(lock, [&] { return ScanMayGoOn(); });
        scanWaitsFor_ = kNone;
    }
    if (wanted_ == n) {
        wanted_ = kNone;
        UpdateReadLimit();
    }
    if (slot.Error) {
        const std::exception_ptr error = slot.Error;
        slot = TSlot();  // asked for again, it is read again
        std::rethrow_exception(error);
    }
    return TBuffer{SlotData(n), slot.UnreadableSectors};
}

bool TScanWindowRing::ReadEnded(uint64_t n) const {
    const TSlot& slot = slots_[n % kSlots];
    return slot.Buffer == n && slot.Ready;
}

// The buffer the scan waits for is there, and a few after it too unless the
// thread reads no further for now.
bool TScanWindowRing::ScanMayGoOn() const {
    if (scanWaitsFor_ == kNone || !ReadEnded(scanWaitsFor_)) return false;
    return threadWaits_ || (lastRead_ != kNone && lastRead_ >= scanWaitsFor_ + kBatch - 1);
}

// There is room for a few reads, or for all that are left, or the scan waits.
bool TScanWindowRing::ThreadMayGoOn() {
    if (!NextReadDue()) return false;
    if (wanted_ != kNone) return true;
    const uint64_t room = readLimit_ - nextRead_ + 1;
    return room >= kBatch || readLimit_ + 1 >= bufferCount_;
}

// Reading buffer p overwrites buffer p - kSlots, so the reads stop short of
// the slot of the current buffer, and of the first buffer to keep while its
// slot still holds it.
void TScanWindowRing::UpdateReadLimit() {
    uint64_t oldestNeeded = current_;
    if (keep_ < current_ && Holds(keep_)) oldestNeeded = keep_;
    readLimit_ = std::min(current_ + kReadAhead, oldestNeeded + kSlots - 1);
    if (wanted_ != kNone) readLimit_ = std::max(readLimit_, wanted_);
}

bool TScanWindowRing::Holds(uint64_t n) const {
    const TSlot& slot = slots_[n % kSlots];
    return slot.Buffer == n && slot.Ready && !slot.Error;
}

// Buffers still held are passed over. Past a failed read, past the data and
// after a cancel only the buffer the scan waits for is read.
bool TScanWindowRing::NextReadDue() {
    for (; nextRead_ <= readLimit_; ++nextRead_) {
        if (nextRead_ != wanted_ && (failed_ || nextRead_ >= bufferCount_ || AbortRequested())) return false;
        if (!Holds(nextRead_)) return true;
    }
    return false;
}

void TScanWindowRing::ReadAhead() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!stopping_ && !NextReadDue()) {
            threadWaits_ = true;
            if (ScanMayGoOn()) readDone_.notify_one();
            wake_.wait(lock, [this] { return stopping_ || ThreadMayGoOn(); });
            threadWaits_ = false;
        }
        if (stopping_) return;
        const uint64_t n = nextRead_++;
        TSlot& slot = slots_[n % kSlots];
        slot = TSlot();
        slot.Buffer = n;
        lock.unlock();
        TSlot result;
        Read(n, result);
        lock.lock();
        slot.Error = result.Error;
        slot.UnreadableSectors = result.UnreadableSectors;
        slot.Ready = true;
        lastRead_ = n;
        if (slot.Error) failed_ = true;
        if (ScanMayGoOn()) readDone_.notify_one();
    }
}

// Fills slot's bytes for buffer n and records the outcome in slot.
void TScanWindowRing::Read(uint64_t n, TSlot& slot) {
    slot.Buffer = n;
    try {
        reader_->ReadChunk(n * bufferSize_, SlotData(n));
    } catch (...) {
        slot.Error = std::current_exception();
    }
    slot.UnreadableSectors = reader_->UnreadableSectors();
    slot.Ready = true;
}

}  // namespace orvella
