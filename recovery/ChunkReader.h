#pragma once
// Reads the volume chunk after chunk, in order.
//
// Cards that need rescuing often have bad sectors: a failed read is tried
// again in smaller pieces and then sector by sector; a sector that still
// fails reads as zeros and is counted, and the scan goes on.

#include <cstdint>

#include "platform/RawDevice.h"

namespace orvella {

class TChunkReader {
public:
    TChunkReader(IRawDevice& device, uint32_t sectorSize, uint32_t chunkSize);

    // Reads the next chunk into buffer and answers the bytes delivered: fewer
    // than a chunk only at the end of the data, 0 after it.
    uint32_t ReadNext(uint8_t* buffer);

    uint64_t UnreadableSectors() const { return unreadableSectors_; }

private:
    uint32_t ReadRescuingSectors(uint64_t offset, uint8_t* buffer, uint32_t length);
    uint32_t ReadSectorBySector(uint64_t offset, uint8_t* buffer, uint32_t length);

    IRawDevice& device_;
    uint32_t sectorSize_;
    uint32_t chunkSize_;
    uint64_t nextOffset_ = 0;
    uint64_t unreadableSectors_ = 0;
};

}  // namespace orvella
