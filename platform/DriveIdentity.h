#pragma once
// Whether writing into a folder can reach the bytes of the drive or image
// being scanned: writing there could overwrite the very pictures being
// rescued.

#include <string>

namespace orvella {

// True when a write into folder (or, for a folder still to be made, into its
// nearest existing parent) can change a byte of source. The folder is taken
// where it really leads (see ResolveFolderPath). Its file system's device is
// followed down to everything that stores it: the disk of a partition, the
// members of a stacked device, and the backing file of a loop device together
// with the devices below that file. The source counts with its partitions,
// its members and its loop backing files; an image file counts as itself.
bool FolderIsOnSourceDrive(const std::string& folder, const std::string& source);

// The device a mount table names as the source of the file system that holds
// path, e.g. "/dev/sdb1"; empty when none. mountInfo is the text of
// /proc/self/mountinfo; path must be absolute and free of links.
std::string MountSourceOf(const std::string& path, const std::string& mountInfo);

}  // namespace orvella
