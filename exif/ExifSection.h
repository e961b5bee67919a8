#pragma once
// One section of an EXIF container: the tags of one directory, kept in
// ascending order of their ids.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exif/ExifTag.h"
#include "exif/TiffDirectory.h"
#include "exif/TiffParser.h"
#include "exif/TiffTypes.h"

namespace orvella {

// The numbers are used as indexes.
enum TSectionKind { skPrimary = 1, skExif = 2, skInterop = 3, skGPS = 4, skThumbnail = 5, skMakerNote = 6 };

class TExifData;
class TTagBuilder;

class TExifSection : public ITiffDirectory {
public:
    TExifSection(TExifData* owner, TSectionKind kind) : owner_(owner), kind_(kind) {}
    TExifSection(const TExifSection&) = delete;
    TExifSection& operator=(const TExifSection&) = delete;

    TSectionKind Kind() const { return kind_; }
    TExifData* Owner() const { return owner_; }

    // As a directory, a section answers its kind as its index; it has no parent.
    int Index() const override { return kind_; }
    const ITiffDirectory* Parent() const override { return nullptr; }
    TDirectoryFaults Faults() const override { return faults_; }
    // Where the first entry of the directory it came from stood (0 when it had none).
    int64_t FirstEntryOffset() const { return firstEntryOffset_; }

    int Count() const { return static_cast<int>(tags_.size()); }
    TExifTag& Tag(int index) const { return *tags_.at(static_cast<size_t>(index)); }

    // True and the first tag with that id in the sorted order; never fails.
    bool Find(uint16_t tagId, TExifTag*& tag) const;
    // The text of an ASCII tag with trailing 00s and one closing control
    // character or blank left out, in the bytes as stored (one byte is one
    // character of the ANSI code page). False when there is no such tag.
    bool TryGetTextBytes(uint16_t tagId, std::string& bytes) const;
    // The same, decoded to UTF-8.
    bool TryGetTextValue(uint16_t tagId, std::string& text) const;

    // Replaces the tags by those built from the directory's entries. When the
    // builder's budget runs out, the entries after that are left out and the
    // section is marked dfEntriesCut; when memory runs out, the error passes
    // on. Either way the tags built so far stay, in order.
    void Load(const IFoundTiffDirectory& directory, TTagBuilder& builder);
    void Clear();

private:
    void BuildTags(const TTiffTagInfoDynArray& entries, TTagBuilder& builder);
    void SortTags();
    void QuickSort(int left, int right);

    TExifData* owner_;
    TSectionKind kind_;
    std::vector<std::unique_ptr<TExifTag>> tags_;
    TDirectoryFaults faults_;
    int64_t firstEntryOffset_ = 0;
};

}  // namespace orvella
