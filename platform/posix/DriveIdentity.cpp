#include "platform/DriveIdentity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <set>

namespace orvella {

namespace fs = std::filesystem;

namespace {

// The device's node in /sys/devices, e.g. .../block/sdb/sdb1; empty if unknown.
fs::path SysfsNode(dev_t device) {
    std::error_code ec;
    const fs::path link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    fs::path node = fs::canonical(link, ec);
    return ec ? fs::path() : node;
}

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

// The block devices that a device is built on (LVM, RAID, crypt), transitively.
void CollectUnderlying(const fs::path& node, std::set<fs::path>& out, int depth = 0) {
    std::error_code ec;
    if (depth > 8 || !fs::is_directory(node / "slaves", ec)) return;
    for (const auto& entry : fs::directory_iterator(node / "slaves", ec)) {
        fs::path slave = fs::canonical(entry.path(), ec);
        if (ec || !out.insert(slave).second) continue;
        CollectUnderlying(slave, out, depth + 1);
    }
}

fs::path NearestExistingFolder(fs::path folder) {
    std::error_code ec;
    folder = fs::absolute(folder, ec);
    while (!folder.empty() && !fs::exists(folder, ec)) {
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return folder;
}

}  // namespace

bool FolderIsOnSourceDrive(const std::string& folder, const std::string& source) {
    struct stat sourceStat, folderStat;
    if (stat(source.c_str(), &sourceStat) != 0 || !S_ISBLK(sourceStat.st_mode)) return false;
    const fs::path existing = NearestExistingFolder(folder);
    if (stat(existing.c_str(), &folderStat) != 0) return false;
    if (folderStat.st_dev == sourceStat.st_rdev) return true;

    const fs::path sourceNode = SysfsNode(sourceStat.st_rdev);
    const fs::path folderNode = SysfsNode(folderStat.st_dev);
    if (sourceNode.empty() || folderNode.empty()) return false;

    std::set<fs::path> folderDevices{folderNode};
    CollectUnderlying(folderNode, folderDevices);
    for (const fs::path& node : folderDevices) {
        // A partition of the source sits below it; the source's parent disk above it.
        if (IsWithin(node, sourceNode) || IsWithin(sourceNode, node)) return true;
    }
    return false;
}

}  // namespace orvella
