#include "platform/LargeBuffer.h"

#include <windows.h>

#include <new>

namespace orvella {

// Whole pages straight from the system: a chunk of tens of megabytes has no
// business in the heap, and the system hands its pages out zeroed and
// page-aligned, as large reads like them.
void TLargeBufferDeleter::operator()(uint8_t* p) const {
    if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

TByteArrayBig AllocateLargeBuffer(size_t size) {
    void* memory = VirtualAlloc(nullptr, size == 0 ? 1 : size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::bad_alloc();
    return TByteArrayBig(static_cast<uint8_t*>(memory));
}

}  // namespace orvella
