#include "recovery/MarkerSearch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC cannot keep 32-byte values on a Windows stack aligned, so the AVX2
// search is left to the other systems.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define ORVELLA_AVX2_SEARCH 1
#include <immintrin.h>
#endif

namespace orvella {

namespace {

size_t FindOneByOne(const uint8_t* data, size_t i, size_t last, uint8_t second1, uint8_t second2) {
    for (; i <= last; ++i)
        if (data[i] == 0xFF && (data[i + 1] == second1 || data[i + 1] == second2)) return i;
    return last + 1;
}

}  // namespace

size_t FindMarkerPair16(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2) {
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
    return FindOneByOne(data, i, last, second1, second2);
}

#if defined(ORVELLA_AVX2_SEARCH)

namespace {

__attribute__((target("avx2"))) inline __m256i PairsIn32(const uint8_t* p, __m256i ff, __m256i s1, __m256i s2) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    return _mm256_and_si256(_mm256_cmpeq_epi8(here, ff),
                            _mm256_or_si256(_mm256_cmpeq_epi8(next, s1), _mm256_cmpeq_epi8(next, s2)));
}

}  // namespace

// Blocks of 64 positions, one test for the whole block; the block with a pair
// in it, and the rest after the last whole block, go to the search by 16.
__attribute__((target("avx2"))) size_t FindMarkerPair64(const uint8_t* data, size_t from, size_t last,
                                                        uint8_t second1, uint8_t second2) {
    size_t i = from;
    const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i s1 = _mm256_set1_epi8(static_cast<char>(second1));
    const __m256i s2 = _mm256_set1_epi8(static_cast<char>(second2));
    // Each block looks at positions i..i+63 and reads up to i+64 <= last+1.
    for (; i + 64 <= last + 1; i += 64) {
        const __m256i pairs = _mm256_or_si256(PairsIn32(data + i, ff, s1, s2), PairsIn32(data + i + 32, ff, s1, s2));
        if (!_mm256_testz_si256(pairs, pairs)) break;
    }
    return FindMarkerPair16(data, i, last, second1, second2);
}

bool CanFindMarkerPair64() { return __builtin_cpu_supports("avx2"); }

#else

size_t FindMarkerPair64(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2) {
    return FindMarkerPair16(data, from, last, second1, second2);
}

bool CanFindMarkerPair64() { return false; }

#endif

size_t FindMarkerPair(const uint8_t* data, size_t from, size_t last, uint8_t second1, uint8_t second2) {
    static const auto search = CanFindMarkerPair64() ? FindMarkerPair64 : FindMarkerPair16;
    return search(data, from, last, second1, second2);
}

}  // namespace orvella
