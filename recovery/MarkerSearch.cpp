#include "recovery/MarkerSearch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvella {

size_t FindMarkerPair(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i s1 = _mm_set1_epi8(static_cast<char>(second1));
    const __m128i s2 = _mm_set1_epi8(static_cast<char>(second2));
    // Each block looks at positions i..i+15 and reads up to i+16 <= last+1.
    for (; i + 16 <= last + 1; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(here, ff),
                                           _mm_or_si128(_mm_cmpeq_epi8(next, s1), _mm_cmpeq_epi8(next, s2)));
        const int mask = _mm_movemask_epi8(pair);
        if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i <= last; ++i)
        if (data[i] == 0xFF && (data[i + 1] == second1 || data[i + 1] == second2)) return i;
    return last + 1;
}

}  // namespace orvella
