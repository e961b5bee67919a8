/*
 * Allocates big byte buffers aligned to, and rounded up to, 2 MiB huge pages, and asks the kernel
 * to back them with huge pages; the deleter releases them with free.
 */
#include "platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace orvella {

namespace {
constexpr size_t kHugePage = 2 * 1024 * 1024;
}

void TLargeBufferDeleter::operator()(uint8_t* p) const { std::free(p); }

TByteArrayBig AllocateLargeBuffer(size_t size) {
    void* memory = nullptr;
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB.
    const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    if (posix_memalign(&memory, kHugePage, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(memory, rounded, MADV_HUGEPAGE);  // a hint; without huge pages it still works
#endif
    return TByteArrayBig(static_cast<uint8_t*>(memory));
}

}  // namespace orvella
