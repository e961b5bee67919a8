#pragma once
// Decides about each complete picture: keeps it or not by its origin (the
// source filter), picks its date folder (the sort mode), numbers it and
// writes it as n.jpg into the output folder. A file already there is never
// replaced: the numbers go on after the highest n.jpg a folder holds.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "base/Stream.h"
#include "exif/ExifData.h"
#include "platform/FolderHandle.h"
#include "recovery/ScanRequest.h"
#include "recovery/kinds/PictureKind.h"

namespace orvella {

extern const char* const kUnknownDateFolder;  // "Unknown Date/"

class TPictureSaver {
public:
    // targetFolder ends in "/". Every picture is written into openedFolder,
    // the output folder as it was judged and opened, and its date folders;
    // without one (or with one that is not open) targetFolder is made and
    // opened at the first picture. openedFolder must outlive the saver.
    TPictureSaver(std::string targetFolder, TSourceFilter sourceFilter, TSortMode sortMode,
                  std::atomic<int32_t>& restoredCount, const TFolderHandle* openedFolder = nullptr);

    // Complete pictures the source filter did not keep.
    int32_t PassedOver() const { return passedOver_; }

    // Called with a complete picture; saves it or passes it over. A picture
    // that cannot be saved ends the scan with EScanFailure.
    void HandlePicture(TMemoryStream& picture);
    // The same for a whole file of another kind (camera RAW, HEIC, ...),
    // saved as n.<its extension> in the one sequence of numbers.
    void HandleFile(TMemoryStream& file, TPictureKind kind);

    // The date folder format of a sort mode ("yyyy-mm-dd/", ...); empty for none.
    static std::string DateFolderFormat(TSortMode sortMode);

    // Why the paths a run into folder may make are too long for the system,
    // or empty when they all fit. The longest is a later try's temporary name
    // of a 20-digit picture number in the longest date folder of sortMode.
    static std::string PathLengthProblem(const std::string& folder, TSortMode sortMode);

private:
    void LoadMetadata(TMemoryStream& picture);
    void LoadFileMetadata(TMemoryStream& file, TPictureKind kind);
    bool HasUsableTag(uint16_t tagId);
    void Save(TMemoryStream& picture, const std::string& subfolder, const char* extension = "jpg");
    void WriteNumbered(TMemoryStream& picture, const TFolderHandle& folder, const char* extension);
    const TFolderHandle& OutputFolder();
    const TFolderHandle& FolderFor(const std::string& subfolder);

    std::string targetFolder_;
    TSourceFilter sourceFilter_;
    TSortMode sortMode_;
    std::atomic<int32_t>& restoredCount_;
    TExifData exif_;  // one container for the whole run
    const TFolderHandle* outputFolder_;      // the judged folder, or ownFolder_
    TFolderHandle ownFolder_;                // opened here when none was given
    std::string openSubfolder_;              // the date folder dateFolder_ holds open
    TFolderHandle dateFolder_;
    std::set<std::string> numberedFolders_;  // folders whose existing numbers were looked at
    uint64_t nextFileNumber_ = 1;            // runs on across folders; not the count shown
    int32_t passedOver_ = 0;
};

}  // namespace orvella
