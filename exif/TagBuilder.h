#pragma once
// Builds the tags of one EXIF block. Value bytes that several entries point
// at are read once and shared by their tags, and every tag and every byte
// read is charged against a budget that grows with the block. A crafted block
// whose thousands of entries all point at its whole length, or whose
// directories overlap, then costs a small multiple of its own size instead of
// gigabytes; what was built before the budget ran out stays usable.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "exif/ExifTag.h"
#include "exif/TiffParser.h"
#include "exif/TiffTypes.h"

namespace orvella {

class TExifSection;

// What one load cost.
struct TTagLoadStats {
    int64_t Budget = 0;       // bytes the load was allowed
    int64_t Cost = 0;         // bytes charged: tag objects and value copies
    int64_t BytesCopied = 0;  // value bytes read out of the block
    int TagsBuilt = 0;
    bool Cut = false;  // the budget ran out and later entries were left out
};

class TTagBuilder {
public:
    // A small multiple of the block, with a floor so that a tiny block still
    // affords the tags a real camera writes.
    static constexpr int64_t kBudgetFactor = 8;
    static constexpr int64_t kBudgetFloor = 64 * 1024;
    static int64_t BudgetFor(int64_t blockSize);

    // stats is reset and then kept up to date, so it tells what the load
    // cost even when memory runs out half-way.
    TTagBuilder(ITiffParser& parser, int64_t budget, TTagLoadStats& stats);

    // The tag of one entry, or null when the budget cannot pay for it; once
    // that has happened, every later entry is refused too.
    std::unique_ptr<TExifTag> Build(TExifSection* section, const TTiffTagInfo& entry);
    bool Exhausted() const { return stats_.Cut; }

private:
    // Bytes read from one place for one swap unit come out the same, whatever
    // entry asks for them.
    struct TValueKey {
        int32_t Offset;
        int32_t Size;
        int SwapUnit;
        auto operator<=>(const TValueKey&) const = default;
    };
    using TSharedValue = std::shared_ptr<const std::vector<uint8_t>>;

    ITiffParser& parser_;
    TTagLoadStats& stats_;
    std::map<TValueKey, TSharedValue> values_;
    TSharedValue empty_;
};

}  // namespace orvella
