#pragma once
// Buffers of tens of megabytes that the system fills with large reads.
// Backed by huge pages where the system offers them: copying a chunk into
// 4 KiB pages costs a TLB miss every page, and that is most of a read.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvella {

struct TLargeBufferDeleter {
    void operator()(uint8_t* p) const;
};

using TByteArrayBig = std::unique_ptr<uint8_t[], TLargeBufferDeleter>;

// Uninitialised; raises std::bad_alloc when the memory is not there.
TByteArrayBig AllocateLargeBuffer(size_t size);

}  // namespace orvella
