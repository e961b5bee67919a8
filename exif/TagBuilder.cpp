#include "exif/TagBuilder.h"

#include <algorithm>

namespace orvella {

namespace {

// What the heap adds to every allocation, near enough.
constexpr int64_t kAllocationOverhead = 16;
// A tag object, its slot in the section and its allocation.
constexpr int64_t kTagCost =
    static_cast<int64_t>(sizeof(TExifTag) + sizeof(std::unique_ptr<TExifTag>)) + kAllocationOverhead;
// A shared value besides its bytes: the map node, the control block with the
// vector, and the three allocations.
constexpr int64_t kSharedValueOverhead = 96 + 3 * kAllocationOverhead;

}  // namespace

int64_t TTagBuilder::BudgetFor(int64_t blockSize) { return kBudgetFactor * std::max<int64_t>(blockSize, 0) + kBudgetFloor; }

TTagBuilder::TTagBuilder(ITiffParser& parser, int64_t budget, TTagLoadStats& stats)
    : parser_(parser), stats_(stats), empty_(std::make_shared<const std::vector<uint8_t>>()) {
    stats_ = TTagLoadStats();
    stats_.Budget = budget;
}

std::unique_ptr<TExifTag> TTagBuilder::Build(TExifSection* section, const TTiffTagInfo& entry) {
    if (stats_.Cut) return nullptr;
    // Entries that are not well formed, or hold no values, have nothing to read.
    const bool hasValue = entry.ValueCount > 0 && entry.DataSize() > 0;
    const TValueKey key{entry.ValueOffset, entry.DataSize(), TiffSwapUnit(entry.TypeCode)};
    auto shared = hasValue ? values_.find(key) : values_.end();
    const bool mustRead = hasValue && shared == values_.end();

    const int64_t cost = kTagCost + (mustRead ? kSharedValueOverhead + key.Size : 0);
    if (cost > stats_.Budget - stats_.Cost) {
        stats_.Cut = true;
        return nullptr;
    }
    stats_.Cost += cost;
    if (mustRead) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        parser_.ReadValueBytes(entry, *bytes);
        shared = values_.emplace(key, std::move(bytes)).first;
        stats_.BytesCopied += key.Size;
    }
    auto tag = std::make_unique<TExifTag>(section, entry, hasValue ? shared->second : empty_);
    ++stats_.TagsBuilt;
    return tag;
}

}  // namespace orvella
