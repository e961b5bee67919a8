#include "platform/DriveIdentity.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "platform/FolderPath.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

// Stacks deeper than this are taken as a loop in what sysfs tells.
constexpr int kDeepestStack = 16;

// What a folder's writes reach, or what a source's bytes are made of.
struct TStorage {
    std::set<fs::path> Devices;               // block devices, as their nodes in /sys/devices
    std::set<dev_t> UnknownDevices;           // devices sysfs does not know (tmpfs, NFS, ...)
    std::set<std::pair<dev_t, ino_t>> Files;  // image files, by identity
};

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

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The kernel's own encoding of a device number in loop status (new_encode_dev).
dev_t DecodeKernelDevice(uint64_t encoded) {
    return makedev(static_cast<unsigned>((encoded & 0xfff00) >> 8),
                   static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00)));
}

void AddDevice(dev_t device, bool forWrites, TStorage& storage, int depth);
void AddWritesInto(const fs::path& path, TStorage& storage, int depth);

// A loop device's backing file (or device), as a path when sysfs still has
// one, else by the identity the loop device itself reports.
void AddLoopBacking(const fs::path& node, bool forWrites, TStorage& storage, int depth) {
    std::error_code ec;
    if (!fs::exists(node / "loop" / "backing_file", ec)) return;
    std::string backing = ReadText(node / "loop" / "backing_file");
    while (!backing.empty() && backing.back() == '\n') backing.pop_back();
    struct stat st;
    if (!backing.empty() && stat(backing.c_str(), &st) == 0) {
        if (S_ISBLK(st.st_mode)) {
            AddDevice(st.st_rdev, forWrites, storage, depth + 1);
            return;
        }
        storage.Files.insert({st.st_dev, st.st_ino});
        if (forWrites) AddWritesInto(backing, storage, depth + 1);
        return;
    }
    // The file was deleted or lies where this process cannot see it; the
    // device still knows which file it is.
    const int fd = open(("/dev/" + node.filename().string()).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    loop_info64 info{};
    const bool known = ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    close(fd);
    if (!known) return;
    const dev_t fileSystem = DecodeKernelDevice(info.lo_device);
    storage.Files.insert({fileSystem, static_cast<ino_t>(info.lo_inode)});
    if (forWrites) AddDevice(fileSystem, true, storage, depth + 1);
}

// A device with everything it is built on: the members of a stacked device
// and a loop device's backing file. For writes, a file written through a loop
// device also writes the devices that hold that file.
void AddDevice(dev_t device, bool forWrites, TStorage& storage, int depth) {
    if (depth > kDeepestStack) return;
    const fs::path node = SysfsNode(device);
    if (node.empty()) {
        storage.UnknownDevices.insert(device);
        return;
    }
    if (!storage.Devices.insert(node).second) return;
    std::error_code ec;
    if (fs::is_directory(node / "slaves", ec))
        for (const auto& entry : fs::directory_iterator(node / "slaves", ec)) {
            unsigned majorNumber = 0, minorNumber = 0;
            if (std::sscanf(ReadText(entry.path() / "dev").c_str(), "%u:%u", &majorNumber, &minorNumber) == 2)
                AddDevice(makedev(majorNumber, minorNumber), forWrites, storage, depth + 1);
        }
    AddLoopBacking(node, forWrites, storage, depth);
}

std::string ReadMountInfo() { return ReadText("/proc/self/mountinfo"); }

// The devices a write into an existing path reaches: its file system's device
// and, where that is no block device of its own (btrfs gives every subvolume
// a number of its own), the device the mount table names.
void AddWritesInto(const fs::path& path, TStorage& storage, int depth) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    if (!SysfsNode(st.st_dev).empty()) {
        AddDevice(st.st_dev, true, storage, depth);
        return;
    }
    const std::string source = MountSourceOf(path.string(), ReadMountInfo());
    struct stat sourceStat;
    if (!source.empty() && stat(source.c_str(), &sourceStat) == 0 && S_ISBLK(sourceStat.st_mode))
        AddDevice(sourceStat.st_rdev, true, storage, depth);
    else
        storage.UnknownDevices.insert(st.st_dev);
}

fs::path NearestExistingFolder(fs::path folder) {
    std::error_code ec;
    while (!fs::exists(folder, ec) && folder != folder.parent_path()) folder = folder.parent_path();
    return folder;
}

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool Overlap(const TStorage& folder, const TStorage& source) {
    for (const auto& file : folder.Files)
        if (source.Files.count(file)) return true;
    for (const dev_t device : folder.UnknownDevices)
        if (source.UnknownDevices.count(device)) return true;
    // A partition sits below its disk in sysfs, so either lying within the
    // other means shared bytes.
    for (const fs::path& written : folder.Devices)
        for (const fs::path& read : source.Devices)
            if (IsWithin(written, read) || IsWithin(read, written)) return true;
    return false;
}

}  // namespace

std::string MountSourceOf(const std::string& path, const std::string& mountInfo) {
    std::istringstream lines(mountInfo);
    std::string line, best, bestPoint;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
        std::string field, type, source;
        while (fields >> field && field != "-") {}
        if (!(fields >> type >> source)) continue;
        point = Unescape(point);
        const bool contains = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
        // A later mount on the same point hides the earlier one.
        if (contains && point.size() >= bestPoint.size()) {
            bestPoint = point;
            best = Unescape(source);
        }
    }
    return best;
}

bool FolderIsOnSourceDrive(const std::string& folder, const std::string& source) {
    struct stat sourceStat;
    if (stat(source.c_str(), &sourceStat) != 0) return false;
    TStorage read;
    if (S_ISBLK(sourceStat.st_mode))
        AddDevice(sourceStat.st_rdev, false, read, 0);
    else if (S_ISREG(sourceStat.st_mode))
        read.Files.insert({sourceStat.st_dev, sourceStat.st_ino});
    else
        return false;

    // A folder that cannot be resolved cannot be made either; making it
    // reports the reason.
    std::string problem;
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return false;
    TStorage written;
    AddWritesInto(NearestExistingFolder(*resolved), written, 0);
    return Overlap(written, read);
}

}  // namespace orvella
