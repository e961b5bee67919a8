#include "platform/DriveIdentity.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/FolderPath.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

// Stacks deeper than this are taken as a loop in what sysfs tells.
constexpr int kDeepestStack = 16;

// /dev/fuse, the device every FUSE server reads its requests from.
const dev_t kFuseDevice = makedev(10, 229);

// What a folder's writes reach, or what a source's bytes are made of; each
// with the road that led there, in words.
struct TStorage {
    std::map<fs::path, std::string> Devices;                       // block devices, as their nodes in /sys/devices
    std::map<dev_t, std::string> UnknownDevices;                   // devices sysfs does not know (tmpfs, NFS, ...)
    std::map<std::pair<dev_t, ino_t>, std::string> Files;          // image files, by identity
};

// One line of /proc/self/mountinfo.
struct TMount {
    std::string Id, Root, Point, Type, Source;
    dev_t Device = 0;
    std::vector<std::string> Options;  // the file system's own, "upperdir=/x", each unescaped
};

bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

// The files of /proc belong to processes that may end at any moment: the
// read of one that ended fails (ESRCH), and that file is taken as empty,
// never as an error of the whole judgement.
std::string ReadText(const fs::path& path) {
    try {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        return std::string();
    }
}

std::string ReadLine(const fs::path& path) {
    std::string text = ReadText(path);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Calls visit with each entry of folder; a folder that cannot be read, or
// that changes while read (a process ending), ends the walk quietly.
template <typename Visit>
void ForEachEntry(const fs::path& folder, Visit visit) {
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) visit(entry->path());
}

std::optional<dev_t> ParseDeviceNumber(const std::string& text) {
    unsigned majorNumber = 0, minorNumber = 0;
    if (std::sscanf(text.c_str(), "%u:%u", &majorNumber, &minorNumber) != 2) return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

// The kernel's own encoding of a device number in loop status (new_encode_dev).
dev_t DecodeKernelDevice(uint64_t encoded) {
    return makedev(static_cast<unsigned>((encoded & 0xfff00) >> 8),
                   static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00)));
}

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo, and the
// file system's options escape commas and equals signs the same way.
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

std::optional<TMount> ParseMountLine(const std::string& line) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    TMount mount;
    std::string parent, numbers, field, options;
    if (!(fields >> mount.Id >> parent >> numbers >> mount.Root >> mount.Point)) return std::nullopt;
    mount.Device = ParseDeviceNumber(numbers).value_or(0);
    while (fields >> field && field != "-") {}
    if (!(fields >> mount.Type >> mount.Source)) return std::nullopt;
    fields >> options;
    mount.Root = Unescape(mount.Root);
    mount.Point = Unescape(mount.Point);
    mount.Type = Unescape(mount.Type);
    mount.Source = Unescape(mount.Source);
    // Split before unescaping: a comma within a value is escaped.
    std::istringstream parts(options);
    for (std::string part; std::getline(parts, part, ',');) mount.Options.push_back(Unescape(part));
    return mount;
}

// The mount whose file system holds path: the longest mount point above it,
// and of equal ones the later, which hides the earlier.
std::optional<TMount> MountHolding(const std::string& path, const std::string& mountInfo) {
    std::istringstream lines(mountInfo);
    std::optional<TMount> best;
    for (std::string line; std::getline(lines, line);) {
        auto mount = ParseMountLine(line);
        if (!mount) continue;
        const std::string& point = mount->Point;
        const bool contains = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
        if (contains && (!best || point.size() >= best->Point.size())) best = std::move(mount);
    }
    return best;
}

std::vector<TMount> AllMounts(const std::string& mountInfo) {
    std::vector<TMount> mounts;
    std::istringstream lines(mountInfo);
    for (std::string line; std::getline(lines, line);)
        if (auto mount = ParseMountLine(line)) mounts.push_back(std::move(*mount));
    return mounts;
}

bool IsFuse(const std::string& type) { return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0; }

// "a, b" with either side possibly empty.
std::string Then(const std::string& via, const std::string& step) { return via.empty() ? step : via + ", " + step; }

// A file or device a FUSE server holds open.
struct THeldFile {
    std::string Path;  // where the link in /proc/<pid>/fd points, as this process sees it
    struct stat Stat {};
    bool Writable = false;
};

// A process holding /dev/fuse open: the server of one FUSE mount or more.
struct TFuseServer {
    std::string Name;  // "fuse2fs (pid 123)"
    int FuseHandles = 0;
    std::vector<THeldFile> Files;
};

// Follows what a write (or a read, for the source) reaches, down through the
// layers between a folder and the bytes on a device.
class TStorageWalk {
public:
    TStorageWalk(const TDriveIdentityRoots& roots, TStorage& storage, bool forWrites)
        : roots_(roots), storage_(storage), forWrites_(forWrites) {}

    // A device with everything it is built on: the members of a stacked
    // device and a loop device's backing file. For writes, a file written
    // through a loop device also writes the devices that hold that file.
    // via ends where the device's name goes: "file system on".
    void AddDevice(dev_t device, const std::string& via, int depth) {
        if (depth > kDeepestStack) return;
        const fs::path node = SysfsNode(device);
        if (node.empty()) {
            storage_.UnknownDevices.emplace(device, via + (via.empty() ? "" : " ") + "device " +
                                                        std::to_string(major(device)) + ":" +
                                                        std::to_string(minor(device)));
            return;
        }
        const std::string road = via + (via.empty() ? "" : " ") + "/dev/" + node.filename().string();
        if (!storage_.Devices.emplace(node, road).second) return;
        ForEachEntry(node / "slaves", [&](const fs::path& entry) {
            if (const auto member = ParseDeviceNumber(ReadText(entry / "dev"))) AddDevice(*member, road + " over", depth + 1);
        });
        AddLoopBacking(node, road, depth);
    }

    // The devices a write into an existing path reaches: its file system's
    // device, and whatever the kind of file system sends writes on to.
    void AddWritesInto(const fs::path& path, const std::string& via, int depth) {
        if (depth > kDeepestStack) return;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return;
        const std::string fileSystem = via.empty() ? "file system" : via;
        AddDevice(st.st_dev, fileSystem + " on", depth);
        const auto mount = MountHolding(path.string(), MountInfo());
        // Each mount's own roads once: an overlay's upper and work
        // directories, for one, lie on the same file system.
        if (!mount || !visitedMounts_.insert(mount->Id).second) return;
        AddMountSources(*mount, via, depth);
        if (mount->Type == "overlay") AddOverlayLayers(*mount, via, depth);
        if (IsFuse(mount->Type)) AddFuseServers(*mount, via, depth);
        if (mount->Type == "btrfs") AddBtrfsMembers(path, *mount, via, depth);
    }

private:
    fs::path SysfsNode(dev_t device) const {
        std::error_code ec;
        const fs::path link = roots_.Sys + "/dev/block/" + std::to_string(major(device)) + ":" +
                              std::to_string(minor(device));
        fs::path node = fs::canonical(link, ec);
        return ec ? fs::path() : node;
    }

    const std::string& MountInfo() {
        if (!mountInfo_) mountInfo_ = ReadText(roots_.Proc + "/self/mountinfo");
        return *mountInfo_;
    }

    // A file written by what reaches it: the file itself, and for writes the
    // devices below it.
    void AddFile(const THeldFile& file, const std::string& road, int depth) {
        storage_.Files.emplace(std::make_pair(file.Stat.st_dev, file.Stat.st_ino), road);
        if (!forWrites_) return;
        struct stat st;
        // The path leads elsewhere when the file was deleted or the holder
        // sees another file tree; its file system's device is then all that is known.
        if (!file.Path.empty() && stat(file.Path.c_str(), &st) == 0 && st.st_dev == file.Stat.st_dev &&
            st.st_ino == file.Stat.st_ino)
            AddWritesInto(file.Path, road, depth + 1);
        else
            AddDevice(file.Stat.st_dev, road + " on", depth + 1);
    }

    // A loop device's backing file (or device), as a path when sysfs still
    // has one, else by the identity the loop device itself reports.
    void AddLoopBacking(const fs::path& node, const std::string& road, int depth) {
        std::error_code ec;
        if (!fs::exists(node / "loop" / "backing_file", ec)) return;
        THeldFile backing;
        backing.Path = ReadLine(node / "loop" / "backing_file");
        if (!backing.Path.empty() && stat(backing.Path.c_str(), &backing.Stat) == 0) {
            if (S_ISBLK(backing.Stat.st_mode))
                AddDevice(backing.Stat.st_rdev, road + " backed by", depth + 1);
            else
                AddFile(backing, road + " backed by " + backing.Path, depth);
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
        backing.Path.clear();
        backing.Stat.st_dev = DecodeKernelDevice(info.lo_device);
        backing.Stat.st_ino = static_cast<ino_t>(info.lo_inode);
        AddFile(backing, road + " backed by a deleted file", depth);
    }

    // What the mount table names as the file system's storage: its source
    // (a device, or the image file of a FUSE or file-backed mount), the
    // members of a bcachefs source ("/dev/a:/dev/b"), and devices named in the
    // options, such as an external log (xfs logdev=, rtdev=).
    void AddMountSources(const TMount& mount, const std::string& via, int depth) {
        std::vector<std::pair<std::string, std::string>> named;  // path, the option naming it
        if (mount.Type == "bcachefs") {
            std::istringstream members(mount.Source);
            for (std::string member; std::getline(members, member, ':');) named.emplace_back(member, "");
        } else {
            named.emplace_back(mount.Source, "");
        }
        for (const std::string& option : mount.Options) {
            const size_t equals = option.find('=');
            if (equals != std::string::npos && option.compare(equals + 1, 1, "/") == 0)
                named.emplace_back(option.substr(equals + 1), option.substr(0, equals));
        }
        const std::string kind = IsFuse(mount.Type) ? "FUSE" : mount.Type;
        for (const auto& [path, option] : named) {
            const std::string role = kind + " " + (option.empty() ? std::string("file system") : option);
            // A relative source (fuse2fs keeps the name it was given) is
            // relative to a folder unknown here; the server's open files tell.
            THeldFile file;
            file.Path = path;
            if (path.empty() || path[0] != '/' || stat(path.c_str(), &file.Stat) != 0) continue;
            if (S_ISBLK(file.Stat.st_mode))
                AddDevice(file.Stat.st_rdev, Then(via, role + " on"), depth + 1);
            else if (S_ISREG(file.Stat.st_mode) && option.empty())
                AddFile(file, Then(via, role + " in " + path), depth);
        }
    }

    // Writes into an overlay land in its upper directory (and pass through
    // its work directory); its lower layers are only read.
    void AddOverlayLayers(const TMount& mount, const std::string& via, int depth) {
        for (const std::string& option : mount.Options)
            for (const auto& [key, role] : {std::pair{"upperdir=", "overlay upper layer "},
                                            std::pair{"workdir=", "overlay work directory "}})
                if (option.rfind(key, 0) == 0) {
                    const std::string dir = OverlayPath(option.substr(std::string(key).size()));
                    AddWritesInto(dir, Then(via, role + dir), depth + 1);
                }
    }

    // The kernel shows an overlay's directories as they were given, with the
    // overlay's own escapes: a backslash takes the next character as it is
    // ("/srv/a\,b" for "/srv/a,b"). A path that holds a backslash of its own
    // is taken as it stands.
    static std::string OverlayPath(const std::string& shown) {
        std::string path;
        for (size_t i = 0; i < shown.size(); ++i) path += shown[i] == '\\' && i + 1 < shown.size() ? shown[++i] : shown[i];
        struct stat st;
        return path != shown && stat(path.c_str(), &st) != 0 && stat(shown.c_str(), &st) == 0 ? shown : path;
    }

    // The files, devices and folders that the servers of a FUSE mount hold:
    // where the server may put what is written into the mount.
    void AddFuseServers(const TMount& mount, const std::string& via, int depth) {
        for (const TFuseServer* server : ServersOf(mount))
            for (const THeldFile& file : server->Files) {
                const std::string road = Then(via, "FUSE server " + server->Name);
                if (S_ISBLK(file.Stat.st_mode) && file.Writable)
                    AddDevice(file.Stat.st_rdev, road + " writing to", depth + 1);
                else if (S_ISREG(file.Stat.st_mode) && file.Writable)
                    AddFile(file, road + " writing to " + file.Path, depth);
                else if (S_ISDIR(file.Stat.st_mode) && !file.Path.empty())
                    AddWritesInto(file.Path, road + " working in " + file.Path, depth + 1);
            }
    }

    // The kernel does not tell which process serves which FUSE mount. A
    // server that holds the file its mount names as source is taken as that
    // mount's server; failing that, every process holding /dev/fuse counts,
    // but for one with a single FUSE handle that holds the source of another
    // FUSE mount, which is that mount's server. Judging a server too many
    // refuses a folder needlessly; judging one too few could write onto the
    // scanned drive. A server whose open files cannot be read (another
    // user's) is judged by its mount's source alone.
    std::vector<const TFuseServer*> ServersOf(const TMount& mount) {
        std::vector<const TFuseServer*> own, unclaimed;
        const std::vector<TMount> mounts = AllMounts(MountInfo());
        for (const TFuseServer& server : FuseServers()) {
            bool mine = false, others = false;
            for (const THeldFile& file : server.Files) {
                if (HoldsSource(file, mount)) mine = true;
                for (const TMount& other : mounts)
                    if (IsFuse(other.Type) && other.Source != mount.Source && HoldsSource(file, other)) others = true;
            }
            if (mine)
                own.push_back(&server);
            else if (!others || server.FuseHandles > 1)
                unclaimed.push_back(&server);
        }
        return own.empty() ? unclaimed : own;
    }

    // Whether file is what mount names as its source: the same file for an
    // absolute name, a path ending in the name for a relative one.
    static bool HoldsSource(const THeldFile& file, const TMount& mount) {
        if (mount.Source.empty() || !(S_ISREG(file.Stat.st_mode) || S_ISBLK(file.Stat.st_mode))) return false;
        if (mount.Source[0] == '/') {
            struct stat st;
            if (stat(mount.Source.c_str(), &st) != 0 || (st.st_mode & S_IFMT) != (file.Stat.st_mode & S_IFMT))
                return false;
            return S_ISBLK(st.st_mode) ? st.st_rdev == file.Stat.st_rdev
                                       : st.st_dev == file.Stat.st_dev && st.st_ino == file.Stat.st_ino;
        }
        std::string name = mount.Source;
        while (name.rfind("./", 0) == 0) name.erase(0, 2);
        return !name.empty() && file.Path.size() > name.size() && file.Path.ends_with("/" + name);
    }

    const std::vector<TFuseServer>& FuseServers() {
        if (fuseServers_) return *fuseServers_;
        fuseServers_.emplace();
        ForEachEntry(roots_.Proc, [&](const fs::path& process) {
            const std::string pid = process.filename().string();
            if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) return;
            TFuseServer server;
            // Only the links are read at first: looking at the file itself
            // could wait forever on a file of a mount that hangs.
            std::vector<fs::path> handles;
            ForEachEntry(process / "fd", [&](const fs::path& handle) {
                std::error_code ec;
                const std::string target = fs::read_symlink(handle, ec).string();
                struct stat st;
                // Named as the holder's file tree has it, which may lie
                // elsewhere in ours (a container's /dev).
                if (fs::path(target).filename() == "fuse" && stat(handle.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                    st.st_rdev == kFuseDevice)
                    ++server.FuseHandles;
                else if (target.rfind('/', 0) == 0)  // not a pipe, socket or the like
                    handles.push_back(handle);
            });
            if (server.FuseHandles == 0) return;
            for (const fs::path& handle : handles) {
                THeldFile file;
                if (stat(handle.c_str(), &file.Stat) != 0) continue;
                if (!S_ISREG(file.Stat.st_mode) && !S_ISBLK(file.Stat.st_mode) && !S_ISDIR(file.Stat.st_mode)) continue;
                std::error_code ec;
                file.Path = fs::read_symlink(handle, ec).string();
                file.Writable = OpenForWriting(process / "fdinfo" / handle.filename());
                server.Files.push_back(std::move(file));
            }
            server.Name = ReadLine(process / "comm") + " (pid " + pid + ")";
            fuseServers_->push_back(std::move(server));
        });
        return *fuseServers_;
    }

    // From a handle's "flags:" line (octal) in /proc/<pid>/fdinfo; a handle
    // whose flags cannot be read counts as writable.
    static bool OpenForWriting(const fs::path& fdinfo) {
        std::istringstream lines(ReadText(fdinfo));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("flags:", 0) == 0) return (std::strtoul(line.c_str() + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY;
        return true;
    }

    // Every device of a btrfs file system takes writes (mirrors, stripes),
    // while the mount table names only the one it was mounted by. The file
    // system's id comes from the file system itself; where that cannot be
    // asked, from the sysfs entry whose devices include the mount's source.
    void AddBtrfsMembers(const fs::path& path, const TMount& mount, const std::string& via, int depth) {
        const fs::path all = roots_.Sys + "/fs/btrfs";
        fs::path members;
        if (const auto id = BtrfsId(path); !id.empty() && fs::is_directory(all / id / "devices")) {
            members = all / id / "devices";
        } else {
            struct stat st;
            if (mount.Source.empty() || stat(mount.Source.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return;
            const fs::path sourceNode = SysfsNode(st.st_rdev);
            if (sourceNode.empty()) return;
            ForEachEntry(all, [&](const fs::path& fileSystem) {
                ForEachEntry(fileSystem / "devices", [&](const fs::path& member) {
                    std::error_code ec;
                    if (fs::canonical(member, ec) == sourceNode) members = fileSystem / "devices";
                });
            });
            if (members.empty()) return;
        }
        ForEachEntry(members, [&](const fs::path& member) {
            if (const auto device = ParseDeviceNumber(ReadText(member / "dev")))
                AddDevice(*device, Then(via, "btrfs file system on"), depth + 1);
        });
    }

    // "73547d71-be94-4930-a13b-5f8dda9a4f1f", as sysfs names the file system.
    static std::string BtrfsId(const fs::path& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::string();
        btrfs_ioctl_fs_info_args info{};
        const bool known = ioctl(fd, BTRFS_IOC_FS_INFO, &info) == 0;
        close(fd);
        if (!known) return std::string();
        std::string id;
        char hex[3];
        for (int i = 0; i < BTRFS_FSID_SIZE; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
            std::snprintf(hex, sizeof hex, "%02x", info.fsid[i]);
            id += hex;
        }
        return id;
    }

    const TDriveIdentityRoots& roots_;
    TStorage& storage_;
    const bool forWrites_;
    std::optional<std::string> mountInfo_;
    std::optional<std::vector<TFuseServer>> fuseServers_;
    std::set<std::string> visitedMounts_;
};

fs::path NearestExistingFolder(fs::path folder) {
    std::error_code ec;
    while (!fs::exists(folder, ec) && folder != folder.parent_path()) folder = folder.parent_path();
    return folder;
}

// The road from the folder onto the source, in words; empty when none.
std::string Overlap(const TStorage& folder, const TStorage& source) {
    // A partition sits below its disk in sysfs, so either lying within the
    // other means shared bytes. The devices come first: a loop device's
    // backing file is a longer road to the same bytes.
    for (const auto& [written, road] : folder.Devices)
        for (const auto& [read, readRoad] : source.Devices) {
            if (written == read) return road + (readRoad.find(' ') == std::string::npos ? "" : " (scanned as " + readRoad + ")");
            if (IsWithin(written, read)) return road + ", a part of the scanned " + readRoad;
            if (IsWithin(read, written)) return road + ", which holds the scanned " + readRoad;
        }
    for (const auto& [file, road] : folder.Files)
        if (source.Files.count(file)) return road;
    for (const auto& [device, road] : folder.UnknownDevices)
        if (source.UnknownDevices.count(device)) return road;
    return std::string();
}

}  // namespace

std::string MountSourceOf(const std::string& path, const std::string& mountInfo) {
    const auto mount = MountHolding(path, mountInfo);
    return mount ? mount->Source : std::string();
}

std::string MountPointOf(uint64_t device, const std::string& devicePath, const std::string& mountInfo) {
    for (const TMount& mount : AllMounts(mountInfo)) {
        if (mount.Root != "/") continue;
        if ((device != 0 && mount.Device == device) || mount.Source == devicePath) return mount.Point;
    }
    return std::string();
}

std::string RoadOntoSourceDrive(const std::string& folder, const std::string& source,
                                const TDriveIdentityRoots& roots) {
    struct stat sourceStat;
    if (stat(source.c_str(), &sourceStat) != 0) return std::string();
    TStorage read;
    if (S_ISBLK(sourceStat.st_mode))
        TStorageWalk(roots, read, false).AddDevice(sourceStat.st_rdev, "", 0);
    else if (S_ISREG(sourceStat.st_mode))
        read.Files.emplace(std::make_pair(sourceStat.st_dev, sourceStat.st_ino), source);
    else
        return std::string();

    // A folder that cannot be resolved cannot be made either; making it
    // reports the reason.
    std::string problem;
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return std::string();
    TStorage written;
    TStorageWalk(roots, written, true).AddWritesInto(NearestExistingFolder(*resolved), "", 0);
    return Overlap(written, read);
}

}  // namespace orvella
