#pragma once
// Getting the output folder ready before a single byte is scanned: found
// where it really leads, refused when its writes could reach the source or
// its pictures' paths would be too long, made with its parents, proved
// writable, and opened, so that the folder judged is the folder written to.
// Both front ends prepare their folder here.

#include <functional>
#include <string>

#include "platform/FolderHandle.h"

namespace orvella {

enum class TSortMode : uint8_t;

enum class TFolderVerdict {
    fvReady,     // made (or there), writable and open
    fvOnSource,  // its writes could change the source; problem names the road
    fvUnusable,  // cannot be made, written or opened; problem says why
};

struct TOutputFolder {
    std::string Path;      // absolute, without a trailing separator
    TFolderHandle Folder;  // the same folder, open
};

// How a write into an existing folder reaches the source, in words; empty
// when it cannot (RoadOntoSourceDrive, unless a caller knows better).
using TRoadJudge = std::function<std::string(const std::string& existingFolder)>;

// The folder at resolvedPath, made with its parents and opened, judged on
// the way: when writes into it could reach the source, road names how and
// the answer is not open. Judged and opened on the same path, and checked to
// be the same folder, so what was judged is what gets written. Raises
// EOSError when it cannot be made or opened.
TFolderHandle OpenFolderOffSource(const std::string& resolvedPath, const std::string& source,
                                  const TRoadJudge& judge, std::string& road);

// On fvReady, prepared holds the folder the pictures go to; otherwise
// problem holds the reason (for fvOnSource, the road onto the source).
TFolderVerdict PrepareOutputFolder(const std::string& folder, const std::string& source, TSortMode sortMode,
                                   TOutputFolder& prepared, std::string& problem, const TRoadJudge& judge = {});

}  // namespace orvella
