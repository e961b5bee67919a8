#pragma once
// Getting the output folder ready before a single byte is scanned: found
// where it really leads, refused when its writes could reach the source,
// made with its parents, and proved writable.

#include <string>

namespace orvella {

enum class TFolderVerdict {
    fvReady,     // made (or there) and writable
    fvOnSource,  // its writes could change the source
    fvUnusable,  // cannot be made or written; problem says why
};

// On fvReady, path is the absolute folder the pictures go to (no trailing
// "/"); otherwise problem holds the reason for fvUnusable.
TFolderVerdict PrepareOutputFolder(const std::string& folder, const std::string& source, std::string& path,
                                   std::string& problem);

}  // namespace orvella
