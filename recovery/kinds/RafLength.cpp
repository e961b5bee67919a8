/*
 * Measures a RAF candidate from its fixed header. After the signature check, three big-endian
 * start/length pairs at 0x54 are read, and each non-empty range is checked against the candidate's
 * bound. The largest end becomes the length, accepted only if the preview begins with a JPEG start
 * marker.
 */
#include "recovery/kinds/RafLength.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/SafeOffset.h"

namespace orvella {

namespace {
constexpr char kSignature[] = "FUJIFILMCCD-RAW ";
constexpr size_t kDirectoryAt = 0x54;    // JPEG start, JPEG length, CFA header start and length, CFA start and length
constexpr size_t kHeaderSize = 0x6C;     // nothing the header names starts before its end
}  // namespace

bool RafStartPossible(const uint8_t* p) { return std::memcmp(p, kSignature, kRafStartTestLength) == 0; }

TFoundLength FindRafLength(ICandidateBytes& bytes) {
    std::vector<uint8_t> header;
    // A default TFoundLength (kind None, NoSignature) results when the header can't be read or
    // lacks the signature, so the start is not counted as a damaged RAF.
    if (!bytes.Read(0, kHeaderSize, header) || !RafStartPossible(header.data())) return {};
    const TByteView view(header.data(), header.size());
    const int64_t bound = static_cast<int64_t>(std::min<uint64_t>(bytes.Bound(), INT64_MAX));
    auto fail = [](TCandidateFault fault) { return TFoundLength{TPictureKind::Raf, 0, fault}; };

    // end starts at the header size, so a found length is never below 0x6C.
    int64_t end = kHeaderSize;
    uint32_t jpegStart = 0;
    for (size_t pair = 0; pair < 3; ++pair) {
        uint32_t start = 0, length = 0;
        if (!view.U32BE(kDirectoryAt + pair * 8, start) || !view.U32BE(kDirectoryAt + pair * 8 + 4, length))
            return fail(TCandidateFault::Malformed);
        if (length == 0) {
            if (pair != 1) return fail(TCandidateFault::Malformed);  // a preview and raw data are always there
            continue;
        }
        if (start < kHeaderSize) return fail(TCandidateFault::Malformed);
        if (!RangeInside(start, length, bound)) return fail(TCandidateFault::OutsideBound);
        // For example, a preview at 0x100 of 0x2000 bytes and raw data at 0x3000 of 0x10000 bytes
        // give end 0x13000.
        end = std::max<int64_t>(end, int64_t{start} + length);
        if (pair == 0) jpegStart = start;
    }
    std::vector<uint8_t> soi;
    // Pair 0 was non-empty and started at or after the header, so jpegStart is a real offset here
    // and not 0.
    if (!bytes.Read(jpegStart, 2, soi)) return fail(TCandidateFault::OutsideBound);
    if (soi[0] != 0xFF || soi[1] != 0xD8) return fail(TCandidateFault::Malformed);
    return {TPictureKind::Raf, static_cast<uint64_t>(end), TCandidateFault::None};
}

}  // namespace orvella
