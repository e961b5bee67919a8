#pragma once
// Decides about each complete picture, numbers it and writes it as n.jpg
// into the output folder.

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "base/Stream.h"

namespace orvella {

// SourceFilter bits.
enum : uint8_t {
    sfAnyPicture = 1,
    sfCamera = 2,    // IFD0 holds a usable Make
    sfSoftware = 4,  // IFD0 holds a usable Software
};

class TPictureSaver {
public:
    // targetFolder ends in "/".
    TPictureSaver(std::string targetFolder, uint8_t sourceFilter, uint8_t sortMode, std::atomic<int32_t>& restoredCount);

    // Called with a complete picture; saves it or passes it over.
    void HandlePicture(TMemoryStream& picture);

private:
    void Save(TMemoryStream& picture, const std::string& subfolder);

    std::string targetFolder_;
    uint8_t sourceFilter_;
    uint8_t sortMode_;
    std::atomic<int32_t>& restoredCount_;
    std::set<std::string> CreatedSubfolders;
};

}  // namespace orvella
