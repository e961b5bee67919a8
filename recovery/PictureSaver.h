#pragma once
// Decides about each complete picture: keeps it or not by its origin (the
// source filter), picks its date folder (the sort mode), numbers it and
// writes it as n.jpg into the output folder. A file already there is never
// replaced: the numbers go on after the highest n.jpg a folder holds.

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "base/Stream.h"
#include "exif/ExifData.h"
#include "platform/FolderHandle.h"
#include "recovery/FoundPicture.h"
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
    // Pictures saved that were put together from pieces, and partial ones
    // (which restoredCount leaves out: it counts whole pictures).
    int32_t JoinedSaved() const { return joinedSaved_; }
    int32_t PartialSaved() const { return partialSaved_; }

    static constexpr const char* kPartialFolder = "Partial/";

    // Called with a complete picture of any kind; saves it as n.<its kind's
    // extension>, in the one sequence of numbers, or passes it over. A
    // picture that cannot be saved ends the scan with EScanFailure.
    void HandlePicture(const TFoundPicture& picture);
    // A JPEG picture of which nothing more is known than its bytes.
    void HandlePicture(TMemoryStream& picture) { HandlePicture(TFoundPicture{picture, {}}); }

    // Told of each picture once its file is there (for a report of the run).
    std::function<void(const TSavedPicture&)> OnSaved;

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
    void Save(const TFoundPicture& picture, const std::string& subfolder);
    std::string WriteNumbered(TMemoryStream& picture, const TFolderHandle& folder, bool counted,
                              const char* extension);
    const TFolderHandle& OutputFolder();
    const TFolderHandle& FolderFor(const std::string& subfolder);

    std::string targetFolder_;
    TSourceFilter sourceFilter_;
    TSortMode sortMode_;
    std::atomic<int32_t>& restoredCount_;
    TExifData exif_;  // one container for the whole run
    const TFolderHandle* outputFolder_;      // the judged folder, or ownFolder_
    TFolderHandle ownFolder_;                // opened here when none was given
    std::string openSubfolder_;              // the subfolder subfolder_ holds open
    TFolderHandle subfolder_;
    TFolderHandle subfolderParent_;          // a date folder holding Partial/
    std::set<std::string> numberedFolders_;  // folders whose existing numbers were looked at
    uint64_t nextFileNumber_ = 1;            // runs on across folders; not the count shown
    int32_t passedOver_ = 0;
    int32_t joinedSaved_ = 0;
    int32_t partialSaved_ = 0;
};

}  // namespace orvella
