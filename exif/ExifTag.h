#pragma once
// One EXIF tag: id, type, count and its value bytes in host byte order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "exif/TiffTypes.h"

namespace orvella {

class TExifSection;

class TExifTag : public ITiffTag {
public:
    // Builds the tag from a directory entry and its value: exactly the
    // entry's data size in host order, possibly shared with other tags that
    // point at the same bytes. An entry that is not well formed becomes an
    // UNDEFINED tag without value, marked not WellFormed.
    TExifTag(TExifSection* section, const TTiffTagInfo& entry, std::shared_ptr<const std::vector<uint8_t>> value);

    uint16_t TagId() const override { return tagId_; }
    uint16_t TypeCode() const override { return typeCode_; }
    int32_t ValueCount() const override { return valueCount_; }
    const std::vector<uint8_t>& ValueBytes() const override { return *value_; }
    const ITiffDirectory* Owner() const override;

    TExifSection* Section() const { return section_; }
    bool WellFormed() const { return wellFormed_; }
    int64_t OriginalDataOffset() const { return originalDataOffset_; }
    int32_t OriginalDataSize() const { return originalDataSize_; }
    int32_t DataSize() const { return static_cast<int32_t>(value_->size()); }
    // The value bytes as a read-only stream; valid while the tag lives.
    TUserMemoryStream Data() const { return TUserMemoryStream(value_->data(), value_->size()); }

    // The value as UTF-8 text; cached once built. Never fails.
    std::string ToString() const;

private:
    std::string BuildText() const;

    TExifSection* section_;
    uint16_t tagId_;
    uint16_t typeCode_;
    int32_t valueCount_;
    std::shared_ptr<const std::vector<uint8_t>> value_;
    bool wellFormed_;
    int64_t originalDataOffset_;
    int32_t originalDataSize_;
    mutable std::string cachedText_;
};

}  // namespace orvella
