/*
 * Widens an unaligned request to the sector boundaries around it, reads that span into scratch in
 * one device call and copies out only the bytes asked for; aligned requests go straight to the
 * device.
 */
#include "recovery/SectorRead.h"

#include <algorithm>
#include <cstring>

namespace orvella {

int64_t ReadAnywhere(IRawDevice& device, uint64_t offset, uint8_t* buffer, size_t length,
                     std::vector<uint8_t>& scratch, int& error) {
    if (length == 0) return 0;
    const uint64_t sector = std::max<uint32_t>(device.SectorSize(), 1);
    if (offset % sector == 0 && length % sector == 0) return device.ReadAt(offset, buffer, length, error);
    const uint64_t first = offset / sector * sector;
    // Rounds the end up: with 512-byte sectors, offset 700 and length 100 give first 512, end
    // 1024, one sector read and lead 188.
    const uint64_t end = (offset + length + sector - 1) / sector * sector;
    scratch.resize(static_cast<size_t>(end - first));
    const int64_t got = device.ReadAt(first, scratch.data(), scratch.size(), error);
    if (got < 0) return -1;
    const uint64_t lead = offset - first;
    // A short read that stops before the first wanted byte delivers nothing.
    if (static_cast<uint64_t>(got) <= lead) return 0;
    const size_t delivered = static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(got) - lead));
    std::memcpy(buffer, scratch.data() + lead, delivered);
    return static_cast<int64_t>(delivered);
}

}  // namespace orvella
