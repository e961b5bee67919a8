#include "recovery/ChunkReader.h"

#include <algorithm>
#include <cstring>

namespace orvella {

namespace {
// Piece size for reading again around a read error, before single sectors.
constexpr uint32_t kRescuePiece = 65536;
}  // namespace

TChunkReader::TChunkReader(IRawDevice& device, uint32_t sectorSize, uint32_t chunkSize)
    : device_(device), sectorSize_(std::max<uint32_t>(sectorSize, 1)), chunkSize_(chunkSize) {}

uint32_t TChunkReader::ReadNext(uint8_t* buffer) {
    const uint32_t count = ReadRescuingSectors(nextOffset_, buffer, chunkSize_);
    nextOffset_ += count;
    return count;
}

uint32_t TChunkReader::ReadRescuingSectors(uint64_t offset, uint8_t* buffer, uint32_t length) {
    int error = 0;
    const int64_t got = device_.ReadAt(offset, buffer, length, error);
    if (got >= 0) return static_cast<uint32_t>(got);

    const uint32_t piece = std::max(kRescuePiece - kRescuePiece % sectorSize_, sectorSize_);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t pieceLength = std::min(piece, length - done);
        int64_t pieceGot = device_.ReadAt(offset + done, buffer + done, pieceLength, error);
        if (pieceGot < 0) pieceGot = ReadSectorBySector(offset + done, buffer + done, pieceLength);
        done += static_cast<uint32_t>(pieceGot);
        if (static_cast<uint32_t>(pieceGot) < pieceLength) break;  // the data ends here
    }
    return done;
}

uint32_t TChunkReader::ReadSectorBySector(uint64_t offset, uint8_t* buffer, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        const uint32_t sectorLength = std::min(sectorSize_, length - done);
        int error = 0;
        int64_t got = device_.ReadAt(offset + done, buffer + done, sectorLength, error);
        if (got < 0) {
            std::memset(buffer + done, 0, sectorLength);
            ++unreadableSectors_;
            got = sectorLength;
        }
        done += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < sectorLength) break;
    }
    return done;
}

}  // namespace orvella
