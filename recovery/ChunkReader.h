#pragma once
// Reads the volume chunk by chunk.
//
// Cards that need rescuing often have bad sectors: a failed read is tried
// again in smaller pieces and then sector by sector; a sector that still
// fails reads as zeros and is counted, and the scan goes on. A source that
// disappears or becomes shorter while it is read ends the scan with an error
// instead: reading on would only count phantom bad sectors for ever.

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/RawDevice.h"

namespace orvella {

class TChunkReader {
public:
    // abortRequested, when given, is watched between the pieces and sectors
    // of a rescue, which on a badly damaged card can take minutes.
    TChunkReader(IRawDevice& device, uint64_t volumeSize, uint32_t chunkSize,
                 const std::atomic<bool>* abortRequested = nullptr);

    // Reads the chunk at offset into buffer and answers the bytes delivered:
    // a whole chunk, fewer only for the volume's last chunk, 0 at or past its
    // end. Never reads past the volume's size. Raises EOSError when the
    // source is gone and Exception when it has become shorter.
    uint32_t ReadChunk(uint64_t offset, uint8_t* buffer);

    // Each unreadable sector counts once, even when its chunk is read again.
    uint64_t UnreadableSectors() const { return unreadableSectors_; }

private:
    void ReadRescuingSectors(uint64_t offset, uint8_t* buffer, uint32_t length);
    void ReadSectorBySector(uint64_t offset, uint8_t* buffer, uint32_t length);
    // Reads in steps ending on multiples of step; a step that fails goes to onFailedStep.
    using TStepFailure = void (TChunkReader::*)(uint64_t offset, uint8_t* buffer, uint32_t length);
    void ReadInSteps(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t step, TStepFailure onFailedStep);
    void MarkSectorUnreadable(uint64_t offset, uint8_t* buffer, uint32_t length);
    // One read that must deliver all length bytes: true when it did, false
    // on a read error that leaves the source in place.
    bool ReadExactly(uint64_t offset, uint8_t* buffer, uint32_t length);
    void CountUnreadableSector(uint64_t sectorIndex);
    void FailIfSourceGone(int error);
    void FailIfWholeSourceFails();
    [[noreturn]] void FailShortSource(uint64_t endsAt) const;
    bool AbortRequested() const { return abortRequested_ && abortRequested_->load(std::memory_order_relaxed); }

    IRawDevice& device_;
    uint64_t volumeSize_;
    uint32_t chunkSize_;
    uint32_t sectorSize_;
    const std::atomic<bool>* abortRequested_;
    uint64_t unreadableSectors_ = 0;
    uint64_t nextUncountedSector_ = 0;
    std::optional<uint64_t> lastGoodSector_;  // the start of a whole sector that was read fine
};

}  // namespace orvella
