#pragma once
// Whether writing into a folder can reach the bytes of the drive or image
// being scanned: writing there could overwrite the very pictures being
// rescued.

#include <string>

namespace orvella {

// Where the Linux checks look: sysfs for the devices, /proc for the mount
// table and for the processes that serve FUSE mounts. Tests point these at a
// fake tree; Windows asks its volumes directly and ignores them.
struct TDriveIdentityRoots {
    std::string Sys = "/sys";
    std::string Proc = "/proc";
};

// How a write into folder (or, for a folder still to be made, into its
// nearest existing parent) can change a byte of source, in words a message
// can name, e.g. "overlay upper layer /srv/upper on /dev/loop3"; empty when it
// cannot. The folder is taken where it really leads (see ResolveFolderPath).
// On Linux its file system is followed down to everything a write there
// reaches: the file system's device (a partition lies on its disk, a stacked
// device on its members, a loop device on its backing file and the devices
// below that file), the upper layer of an overlay, the source and the server's
// open files of a FUSE mount, and every member of a btrfs file system. The
// source counts with its partitions, its members and its loop backing files;
// an image file counts as itself.
std::string RoadOntoSourceDrive(const std::string& folder, const std::string& source,
                                const TDriveIdentityRoots& roots = {});

// True when there is such a road.
inline bool FolderIsOnSourceDrive(const std::string& folder, const std::string& source) {
    return !RoadOntoSourceDrive(folder, source).empty();
}

// The device a mount table names as the source of the file system that holds
// path, e.g. "/dev/sdb1"; empty when none. mountInfo is the text of
// /proc/self/mountinfo; path must be absolute and free of links.
std::string MountSourceOf(const std::string& path, const std::string& mountInfo);

// Where the mount table first mounts the whole file system of a block
// device: the mount with the device's number, or one that names devicePath
// as its source; empty when none does. A bind mount of a folder within it
// does not count.
std::string MountPointOf(uint64_t device, const std::string& devicePath, const std::string& mountInfo);

}  // namespace orvella
