#pragma once
// Whether a folder lives on the drive that is being scanned, judged by device
// identity: writing there could overwrite the very pictures being rescued.

#include <string>

namespace orvella {

// True when source is a block device and folder (or, for a folder not yet
// made, its nearest existing parent) has its file system on that device, on
// one of its partitions, on its parent disk, or on a device built on them.
bool FolderIsOnSourceDrive(const std::string& folder, const std::string& source);

}  // namespace orvella
