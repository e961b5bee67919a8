#pragma once
// One image file directory of a TIFF structure: reading its entry table
// (tolerant of damage, which it records as faults) and the directory object
// the parser hands out.

#include <cstdint>
#include <memory>

#include "base/Stream.h"
#include "exif/JpegImage.h"
#include "exif/TiffTypes.h"

namespace orvella {

class TTiffParser;

// Reads the entry table of the directory at base + directoryOffset. Damage
// yields fewer entries and faults, never an error; a read failure that the
// range tests should have ruled out raises EReadError. Afterwards the stream
// stands just after the last entry read (where the next-directory link
// follows), or at its end after dfBadOffset.
void ReadDirectoryEntries(TStream& stream, TTiffByteOrder order, int64_t base, int64_t directoryOffset,
                          TTiffTagInfoDynArray& entries, TDirectoryFaults& faults);

class IFoundTiffDirectory : public ITiffDirectory {
public:
    virtual int EntryCount() const = 0;
    virtual const TTiffTagInfoDynArray& Entries() const = 0;
    // Whether a usable link to a further main directory followed this one.
    virtual bool HasNext() const = 0;
    bool IsLast() const { return !HasNext(); }
    // For the second main directory: loads the JPEG thumbnail it points to.
    // True when it was found and the image accepted it; never raises.
    virtual bool LoadThumbnailInto(TJpegImage& image) = 0;
};

class TFoundTiffDirectory : public IFoundTiffDirectory {
public:
    TFoundTiffDirectory(std::shared_ptr<TTiffParser> parser, int index, const ITiffDirectory* parent,
                        TTiffTagInfoDynArray entries, TDirectoryFaults faults, bool hasNext);

    int Index() const override { return index_; }
    const ITiffDirectory* Parent() const override { return parent_; }
    TDirectoryFaults Faults() const override { return faults_; }
    int EntryCount() const override { return static_cast<int>(entries_.size()); }
    const TTiffTagInfoDynArray& Entries() const override { return entries_; }
    bool HasNext() const override { return hasNext_; }
    bool LoadThumbnailInto(TJpegImage& image) override;

private:
    std::shared_ptr<TTiffParser> parser_;  // kept alive as long as the directory
    int index_;
    const ITiffDirectory* parent_;
    TTiffTagInfoDynArray entries_;
    TDirectoryFaults faults_;
    bool hasNext_;
};

}  // namespace orvella
