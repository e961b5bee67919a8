#pragma once
// Decides about each complete picture: keeps it or not by its origin (the
// source filter), picks its date folder (the sort mode), numbers it and
// writes it as n.jpg into the output folder.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "base/Stream.h"
#include "exif/ExifData.h"

namespace orvella {

// SourceFilter bits.
enum : uint8_t {
    sfAnyPicture = 1,
    sfCamera = 2,    // IFD0 holds a usable Make
    sfSoftware = 4,  // IFD0 holds a usable Software
};

// SortMode values.
enum : uint8_t { smNone = 0, smDay = 1, smMonth = 2, smYear = 3 };

extern const char* const kUnknownDateFolder;  // "Unknown Date/"

class TPictureSaver {
public:
    // targetFolder ends in "/".
    TPictureSaver(std::string targetFolder, uint8_t sourceFilter, uint8_t sortMode, std::atomic<int32_t>& restoredCount);

    // Called with a complete picture; saves it or passes it over.
    void HandlePicture(TMemoryStream& picture);

    // The date folder format of a sort mode ("yyyy-mm-dd/", ...); empty for none.
    static std::string DateFolderFormat(uint8_t sortMode);

private:
    void LoadMetadata(TMemoryStream& picture);
    bool HasUsableTag(uint16_t tagId);
    void Save(TMemoryStream& picture, const std::string& subfolder);

    std::string targetFolder_;
    uint8_t sourceFilter_;
    uint8_t sortMode_;
    std::atomic<int32_t>& restoredCount_;
    TExifData exif_;  // one container for the whole run
    std::set<std::string> CreatedSubfolders;
};

}  // namespace orvella
