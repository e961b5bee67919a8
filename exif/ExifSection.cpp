/*
 * Holds the tags of one directory for an EXIF container. Load replaces the tags with ones built
 * from each entry, copies the directory's faults and first entry offset, and then sorts the tags
 * by id. Find and the text getters depend on that order: each scan stops at the first id that is
 * not below the one sought.
 */
#include "exif/ExifSection.h"

#include <utility>

#include "base/AnsiText.h"
#include "exif/TagBuilder.h"

namespace orvella {

void TExifSection::Clear() {
    tags_.clear();
    faults_.Clear();
    firstEntryOffset_ = 0;
}

void TExifSection::Load(const IFoundTiffDirectory& directory, TTagBuilder& builder) {
    tags_.clear();
    faults_ = directory.Faults();
    const auto& entries = directory.Entries();
    firstEntryOffset_ = entries.empty() ? 0 : entries.front().EntryOffset;
    try {
        BuildTags(entries, builder);
    } catch (...) {
        SortTags();  // Find needs the order, also on the tags of a load that failed half-way
        throw;
    }
    SortTags();
}

void TExifSection::BuildTags(const TTiffTagInfoDynArray& entries, TTagBuilder& builder) {
    for (const auto& entry : entries) {
        std::unique_ptr<TExifTag> tag = builder.Build(this, entry);
        if (tag == nullptr) {
            // A null tag means the builder's budget ran out, so the rest of the entries are
            // dropped and the flag records the cut.
            faults_.Include(dfEntriesCut);
            return;
        }
        tags_.push_back(std::move(tag));
    }
}

void TExifSection::SortTags() {
    // Fewer than two tags are already in order.
    if (tags_.size() >= 2) QuickSort(0, Count() - 1);
}

// This exact partitioning decides which of two tags with the same id comes
// first, and so which one Find answers; a library sort would not keep that.
void TExifSection::QuickSort(int left, int right) {
    // This recurses on the left part and loops on the right part, so only left splits add
    // recursion depth.
    do {
        int i = left, j = right;
        const uint16_t pivot = tags_[static_cast<size_t>(left + (right - left) / 2)]->TagId();
        do {
            while (tags_[static_cast<size_t>(i)]->TagId() < pivot) ++i;
            while (tags_[static_cast<size_t>(j)]->TagId() > pivot) --j;
            if (i <= j) {
                if (i != j) std::swap(tags_[static_cast<size_t>(i)], tags_[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSort(left, j);
        left = i;
    } while (left < right);
}

bool TExifSection::Find(uint16_t tagId, TExifTag*& tag) const {
    tag = nullptr;
    for (const auto& candidate : tags_) {
        // Lower ids are skipped, and the first id at or above tagId ends the scan, so this only
        // works on a sorted section.
        if (candidate->TagId() < tagId) continue;
        if (candidate->TagId() == tagId) tag = candidate.get();
        break;
    }
    return tag != nullptr;
}

bool TExifSection::TryGetTextBytes(uint16_t tagId, std::string& bytes) const {
    bytes.clear();
    TExifTag* tag;
    if (!Find(tagId, tag) || tag->TypeCode() != tiff::kAscii || tag->ValueCount() <= 0) return false;
    const auto& value = tag->ValueBytes();
    size_t length = value.size();
    // Only one closing byte below 33 is dropped before the 00s. "abc" plus a blank loses the
    // blank. "ab", a blank and 00 loses the 00 but keeps the blank, because that blank is not a
    // 00.
    if (value[length - 1] < 33) {
        --length;
        while (length > 0 && value[length - 1] == 0) --length;
    }
    bytes.assign(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

bool TExifSection::TryGetTextValue(uint16_t tagId, std::string& text) const {
    std::string bytes;
    if (!TryGetTextBytes(tagId, bytes)) {
        text.clear();
        return false;
    }
    text = AnsiToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace orvella
