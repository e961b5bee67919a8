#include "recovery/ChunkReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "recovery/ScanOutcome.h"

namespace orvella {

namespace {
// Piece size for reading again around a read error, before single sectors.
constexpr uint32_t kRescuePiece = 65536;

[[noreturn]] void FailSourceGone(int error) {
    throw EScanFailure::OfSystem(TScanFailure::sfSourceGone, error);
}
}  // namespace

TChunkReader::TChunkReader(IRawDevice& device, uint64_t volumeSize, uint32_t chunkSize,
                           const std::atomic<bool>* abortRequested)
    : device_(device),
      volumeSize_(volumeSize),
      chunkSize_(chunkSize),
      sectorSize_(std::max<uint32_t>(device.SectorSize(), 1)),
      abortRequested_(abortRequested) {}

uint32_t TChunkReader::ReadChunk(uint64_t offset, uint8_t* buffer) {
    if (offset >= volumeSize_) return 0;
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(chunkSize_, volumeSize_ - offset));
    if (!ReadExactly(offset, buffer, length)) ReadRescuingSectors(offset, buffer, length);
    return length;
}

bool TChunkReader::ReadExactly(uint64_t offset, uint8_t* buffer, uint32_t length) {
    int error = 0;
    const int64_t got = device_.ReadAt(offset, buffer, length, error);
    if (got < 0) {
        FailIfSourceGone(error);
        return false;
    }
    if (static_cast<uint64_t>(got) < length) FailShortSource(offset + static_cast<uint64_t>(got));
    const uint64_t firstWholeSector = (offset + sectorSize_ - 1) / sectorSize_ * sectorSize_;
    if (firstWholeSector + sectorSize_ <= offset + length) lastGoodSector_ = firstWholeSector;
    return true;
}

// A pulled-out card answers every read with an error; asking for its size
// tells that apart from a damaged area before minutes go into a rescue.
void TChunkReader::FailIfSourceGone(int error) {
    if (IsSourceGoneError(error)) FailSourceGone(error);
    uint64_t size = 0;
    int sizeError = 0;
    if (!device_.QueryCurrentSize(size, sizeError)) FailSourceGone(sizeError);
    if (size < volumeSize_) FailShortSource(size);
}

void TChunkReader::FailShortSource(uint64_t endsAt) const {
    throw EScanFailure::SourceShorter(endsAt, volumeSize_);
}

// Sectors count as unreadable only once the rescue is over and the source
// proved to be still there: a card pulled out in the middle of a rescue
// fails every read, and those are no bad sectors.
void TChunkReader::ReadRescuingSectors(uint64_t offset, uint8_t* buffer, uint32_t length) {
    const uint32_t piece = std::max(kRescuePiece - kRescuePiece % sectorSize_, sectorSize_);
    const uint64_t countedBefore = unreadableSectors_;
    const uint64_t nextBefore = nextUncountedSector_;
    try {
        ReadInSteps(offset, buffer, length, piece, &TChunkReader::ReadSectorBySector);
        if (unreadableSectors_ != countedBefore) FailIfWholeSourceFails();
    } catch (...) {
        unreadableSectors_ = countedBefore;
        nextUncountedSector_ = nextBefore;
        throw;
    }
}

// A damaged area fails where it is; a sector that was read before and fails
// now means the device as a whole stopped answering.
void TChunkReader::FailIfWholeSourceFails() {
    uint64_t size = 0;
    int error = 0;
    if (!device_.QueryCurrentSize(size, error)) FailSourceGone(error);
    if (size < volumeSize_) FailShortSource(size);
    if (!lastGoodSector_) return;
    std::vector<uint8_t> sector(sectorSize_);
    const int64_t got = device_.ReadAt(*lastGoodSector_, sector.data(), sectorSize_, error);
    if (got < 0) FailSourceGone(error);
    if (static_cast<uint64_t>(got) < sectorSize_) FailShortSource(*lastGoodSector_ + static_cast<uint64_t>(got));
}

void TChunkReader::ReadSectorBySector(uint64_t offset, uint8_t* buffer, uint32_t length) {
    ReadInSteps(offset, buffer, length, sectorSize_, &TChunkReader::MarkSectorUnreadable);
}

// Steps lie on a grid counted from the volume's start, so a bad sector is the
// same sector whichever read runs into it; the last sector of an image may be
// partial and is still one sector.
void TChunkReader::ReadInSteps(uint64_t offset, uint8_t* buffer, uint32_t length, uint32_t step,
                               TStepFailure onFailedStep) {
    const uint64_t end = offset + length;
    uint64_t at = offset;
    while (at < end) {
        const uint64_t stepEnd = std::min<uint64_t>(end, (at / step + 1) * step);
        const uint32_t stepLength = static_cast<uint32_t>(stepEnd - at);
        uint8_t* target = buffer + (at - offset);
        if (AbortRequested()) {
            std::memset(target, 0, end - at);  // the scan ends; the bytes are never looked at
            return;
        }
        if (!ReadExactly(at, target, stepLength)) (this->*onFailedStep)(at, target, stepLength);
        at = stepEnd;
    }
}

void TChunkReader::MarkSectorUnreadable(uint64_t offset, uint8_t* buffer, uint32_t length) {
    std::memset(buffer, 0, length);
    CountUnreadableSector(offset / sectorSize_);
}

void TChunkReader::CountUnreadableSector(uint64_t sectorIndex) {
    if (sectorIndex < nextUncountedSector_) return;
    ++unreadableSectors_;
    nextUncountedSector_ = sectorIndex + 1;
}

}  // namespace orvella
