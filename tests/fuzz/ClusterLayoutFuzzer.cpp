// Reads arbitrary bytes as a whole source: partition tables, extended boot
// records, GPT headers and boot sectors, with 512- and 4096-byte table sectors.
// Besides staying inside the source, every volume found must make sense.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recovery/ClusterLayout.h"

using namespace orvella;

namespace {

void Check(const uint8_t* data, size_t size, uint32_t sectorSize) {
    const TSourceReader read = [data, size](uint64_t offset, uint8_t* buffer, size_t length) -> size_t {
        // The parser clips its reads to the source it was told of.
        if (offset > size || length > size - offset) __builtin_trap();
        std::memcpy(buffer, data + offset, length);
        return length;
    };
    const TClusterLayouts found = FindClusterLayouts(read, size, sectorSize);
    for (const TClusterLayout& v : found.Volumes) {
        const bool cluster = v.ClusterSize >= 512 && v.ClusterSize <= (32u << 20) &&
                             (v.ClusterSize & (v.ClusterSize - 1)) == 0;
        const bool inside = v.VolumeOffset < size && v.VolumeSize <= size - v.VolumeOffset &&
                            v.DataAreaOffset >= v.VolumeOffset && v.DataAreaOffset - v.VolumeOffset < v.VolumeSize;
        if (!cluster || !inside) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check(data, size, 512);
    Check(data, size, 4096);
    return 0;
}
