#include "recovery/kinds/BoxFileLength.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/SafeOffset.h"
#include "recovery/kinds/HeifItems.h"

namespace orvella {

namespace {

// An ftyp box lists a handful of brands; real files have a few top-level
// boxes (a HEIC three, a CR3 six or seven). The limits keep a crafted run of
// tiny boxes to bounded work.
constexpr uint32_t kMaxFtypSize = 1024;
constexpr int kMaxBoxes = 4096;
// A phone's meta box lists a few dozen items (the tiles of a grid, the
// thumbnail, Exif): tens of kilobytes. One far larger is not read.
constexpr int64_t kMaxMetaSize = 16 << 20;

bool IsBrand(const uint8_t* b, const char* brand) { return std::memcmp(b, brand, 4) == 0; }

bool IsHeifBrand(const uint8_t* b) {
    for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "mif2"})
        if (IsBrand(b, brand)) return true;
    return false;
}

bool IsAvifBrand(const uint8_t* b) { return IsBrand(b, "avif") || IsBrand(b, "avis"); }

bool IsTopLevelBox(const uint8_t* t) {
    for (const char* type : {"moov", "meta", "mdat", "free", "skip", "uuid", "wide", "pdin", "moof", "mfra", "styp",
                             "sidx", "ssix", "prft", "emsg", "meco"})
        if (IsBrand(t, type)) return true;
    return false;
}

// The kind the brands name: the major brand first, then the compatible ones.
TPictureKind KindOfBrands(const TByteView& brands) {
    const uint8_t* major = brands.Data();
    if (IsBrand(major, "crx ")) return TPictureKind::Cr3;
    if (IsAvifBrand(major)) return TPictureKind::Avif;
    if (IsHeifBrand(major) && !IsBrand(major, "mif1") && !IsBrand(major, "msf1")) return TPictureKind::Heic;
    bool heif = IsHeifBrand(major), avif = false, crx = false;
    for (size_t at = 8; brands.Holds(at, 4); at += 4) {
        const uint8_t* b = brands.Data() + at;
        heif = heif || IsHeifBrand(b);
        avif = avif || IsAvifBrand(b);
        crx = crx || IsBrand(b, "crx ");
    }
    if (crx) return TPictureKind::Cr3;
    if (avif) return TPictureKind::Avif;
    if (heif) return TPictureKind::Heic;
    return TPictureKind::None;
}

}  // namespace

bool BoxFileStartPossible(const uint8_t* p) {
    const uint32_t size = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return IsBrand(p + 4, "ftyp") && size >= 16 && size <= kMaxFtypSize && size % 4 == 0 &&
           (IsBrand(p + 8, "crx ") || IsAvifBrand(p + 8) || IsHeifBrand(p + 8));
}

TFoundLength FindBoxFileLength(ICandidateBytes& bytes) {
    std::vector<uint8_t> raw;
    if (!bytes.Read(0, kBoxFileStartTestLength, raw) || !BoxFileStartPossible(raw.data())) return {};
    uint32_t ftypSize = 0;
    TByteView(raw.data(), raw.size()).U32BE(0, ftypSize);
    if (!bytes.Read(8, ftypSize - 8, raw)) return {};
    const TPictureKind kind = KindOfBrands(TByteView(raw.data(), raw.size()));
    if (kind == TPictureKind::None) return {};

    const int64_t bound = static_cast<int64_t>(std::min<uint64_t>(bytes.Bound(), INT64_MAX));
    auto fail = [kind](TCandidateFault fault) { return TFoundLength{kind, 0, fault}; };
    std::set<std::string> seen;
    int64_t metaAt = 0, metaSize = 0;
    int64_t position = ftypSize;
    for (int boxes = 0;; ++boxes) {
        if (boxes == kMaxBoxes) return fail(TCandidateFault::TooMany);
        if (!bytes.Read(static_cast<uint64_t>(position), 8, raw)) break;  // the data or the bound ends here
        const TByteView head(raw.data(), raw.size());
        if (!IsTopLevelBox(raw.data() + 4)) break;  // the next bytes are not this file's
        uint32_t size32 = 0;
        head.U32BE(0, size32);
        int64_t size = size32;
        if (size32 == 1) {
            uint64_t size64 = 0;
            std::vector<uint8_t> large;
            if (!bytes.Read(static_cast<uint64_t>(position) + 8, 8, large)) return fail(TCandidateFault::OutsideBound);
            TByteView(large.data(), large.size()).U64BE(0, size64);
            if (size64 > INT64_MAX) return fail(TCandidateFault::Overflow);
            size = static_cast<int64_t>(size64);
            if (size < 16) return fail(TCandidateFault::Malformed);
        } else if (size32 == 0) {
            // To the end of the file: known only when the bound is that end.
            if (!bytes.BoundIsFileEnd()) return fail(TCandidateFault::UnknownLength);
            size = bound - position;
        } else if (size32 < 8) {
            return fail(TCandidateFault::Malformed);
        }
        if (!RangeInside(position, size, bound)) return fail(TCandidateFault::OutsideBound);
        if (IsBrand(raw.data() + 4, "meta") && metaSize == 0) {
            metaAt = position;
            metaSize = size;
        }
        seen.emplace(reinterpret_cast<const char*>(raw.data() + 4), 4);
        position += size;
        if (size32 == 0) break;
    }
    const bool complete = kind == TPictureKind::Cr3 ? seen.count("moov") && seen.count("mdat") : seen.count("meta") != 0;
    if (!complete) return fail(TCandidateFault::Malformed);
    if (kind != TPictureKind::Cr3) {
        // A HEIF picture is its primary item: its data must be in the file.
        if (metaSize > kMaxMetaSize ||
            !bytes.Read(static_cast<uint64_t>(metaAt), static_cast<size_t>(metaSize), raw) ||
            !PrimaryItemInside(TByteView(raw.data(), raw.size()), static_cast<uint64_t>(position)))
            return fail(TCandidateFault::Malformed);
    }
    return {kind, static_cast<uint64_t>(position), TCandidateFault::None};
}

}  // namespace orvella
