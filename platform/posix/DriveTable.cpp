#include "platform/DriveTable.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/DriveIdentity.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvella {

namespace fs = std::filesystem;

namespace {

// One block device as /sys/class/block shows it.
struct TBlockDevice {
    std::string Name;  // "sdb1"
    std::string Disk;  // "sdb": the device itself for a whole disk
    fs::path Node;     // its folder in /sys/devices
    fs::path DiskNode;
    uint64_t Size = 0;
};

// The first line of a small sysfs file, without surrounding blanks; empty when missing.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsMemoryDisk(const std::string& name) { return name.starts_with("ram") || name.starts_with("zram"); }

bool IsLoop(const std::string& name) { return name.starts_with("loop"); }

std::string BackingFile(const TBlockDevice& device) { return ReadAttribute(device.DiskNode / "loop" / "backing_file"); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number of the digit run at text[start], as digits without leading zeros.
std::string DigitRun(const std::string& text, size_t start, size_t& end) {
    end = start;
    while (end < text.size() && IsDigit(text[end])) ++end;
    while (start < end && text[start] == '0') ++start;
    return text.substr(start, end - start);
}

// Names compared with their digit runs as numbers: sdb2 before sdb10, loop9 before loop10.
bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::string x = DigitRun(a, i, i);
            const std::string y = DigitRun(b, j, j);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

std::optional<TBlockDevice> ReadBlockDevice(const fs::directory_entry& entry) {
    TBlockDevice device;
    device.Name = entry.path().filename().string();
    std::error_code ec;
    device.Node = fs::canonical(entry.path(), ec);
    if (ec) return std::nullopt;
    const bool isPartition = fs::exists(device.Node / "partition", ec);
    device.DiskNode = isPartition ? device.Node.parent_path() : device.Node;
    device.Disk = device.DiskNode.filename().string();
    device.Size = std::strtoull(ReadAttribute(device.Node / "size").c_str(), nullptr, 10) * 512;  // always 512-byte units
    if (device.Size == 0 || IsMemoryDisk(device.Disk)) return std::nullopt;
    // Multipath paths behind an NVMe namespace: the kernel gives them no /dev node.
    if (ReadAttribute(device.DiskNode / "hidden") == "1") return std::nullopt;
    if (IsLoop(device.Disk) && BackingFile(device).empty()) return std::nullopt;
    return device;
}

// udev writes blanks and other unsafe bytes of a label as \xNN.
std::string UnescapeLabel(const std::string& escaped) {
    std::string label;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 2, "\\x") == 0 && i + 4 <= escaped.size() &&
            std::isxdigit(static_cast<unsigned char>(escaped[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(escaped[i + 3]))) {
            label += static_cast<char>(std::stoi(escaped.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            label += escaped[i];
        }
    }
    return label;
}

// Device name ("sdb1") to its file-system label, from the by-label links.
std::map<std::string, std::string> ReadLabels(const std::string& byLabel) {
    std::map<std::string, std::string> labels;
    std::error_code ec;
    for (const auto& link : fs::directory_iterator(byLabel, ec)) {
        const fs::path target = fs::read_symlink(link.path(), ec);
        if (!ec) labels.emplace(target.filename().string(), UnescapeLabel(link.path().filename().string()));
    }
    return labels;
}

// The maker's name for the device: a disk's model, an SD or MMC card's own
// name (cards in a built-in reader have no model).
std::string Model(const TBlockDevice& device) {
    for (const fs::path& node : {device.Node, device.DiskNode})
        for (const char* attribute : {"model", "name"})
            if (std::string model = ReadAttribute(node / "device" / attribute); !model.empty()) return model;
    return std::string();
}

// "EOS_DIGITAL (SD32G)": the file system's label with the model, so that two
// cards of the same default label still differ; either alone when the other
// is missing; the kernel's name when both are. A loop device's model is the
// name of its image file.
std::string NameOf(const TBlockDevice& device, const std::map<std::string, std::string>& labels) {
    const std::string model = IsLoop(device.Disk) ? fs::path(BackingFile(device)).filename().string() : Model(device);
    std::string label;
    if (const auto found = labels.find(device.Name); found != labels.end()) label = found->second;
    if (label.empty()) return model.empty() ? device.Name : model;
    return model.empty() || model == label ? label : label + " (" + model + ")";
}

TDriveKind KindOf(const TBlockDevice& device) {
    if (IsLoop(device.Disk)) return TDriveKind::Image;
    if (device.Disk.starts_with("sr")) return TDriveKind::Optical;
    if (device.Disk.starts_with("mmcblk")) return TDriveKind::FlashCard;
    if (ReadAttribute(device.DiskNode / "removable") == "1" || device.DiskNode.string().find("/usb") != std::string::npos)
        return TDriveKind::Removable;
    return TDriveKind::HardDisk;
}

// "8:17" as a device number; 0 when unreadable.
uint64_t DeviceNumber(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    return makedev(std::strtoul(text.c_str(), nullptr, 10), std::strtoul(text.c_str() + colon + 1, nullptr, 10));
}

// A partition shares its disk's sequence number; a loop device stands for its backing file.
TDriveIdentity IdentityOf(const TBlockDevice& device) {
    TDriveIdentity identity;
    identity.Device = DeviceNumber(ReadAttribute(device.Node / "dev"));
    identity.Sequence = std::strtoull(ReadAttribute(device.DiskNode / "diskseq").c_str(), nullptr, 10);
    if (IsLoop(device.Disk)) {
        struct stat info {};
        if (::stat(BackingFile(device).c_str(), &info) == 0) identity.File = static_cast<uint64_t>(info.st_ino);
    }
    return identity;
}

// A whole loop device over its file from the first byte on: the file it shows.
std::optional<TDriveIdentity> ImageFileShown(const TBlockDevice& device) {
    if (!IsLoop(device.Disk) || device.Name != device.Disk) return std::nullopt;
    const std::string offset = ReadAttribute(device.Node / "loop" / "offset");
    if (!offset.empty() && offset != "0") return std::nullopt;
    return ImageFileIdentity(BackingFile(device));
}

// A disk first, then its partitions; disks and partitions each in natural name order.
bool TableOrder(const TBlockDevice& a, const TBlockDevice& b) {
    if (a.Disk != b.Disk) return NaturalLess(a.Disk, b.Disk);
    if ((a.Name == a.Disk) != (b.Name == b.Disk)) return a.Name == a.Disk;
    return NaturalLess(a.Name, b.Name);
}

// Kernel names use "!" where the /dev path has a folder ("cciss!c0d0").
std::string DevicePath(const std::string& devFolder, std::string name) {
    std::replace(name.begin(), name.end(), '!', '/');
    return devFolder + "/" + name;
}

}  // namespace

std::vector<TDriveEntry> ListDrives(const TDriveTableRoots& roots) {
    std::vector<TBlockDevice> devices;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(roots.SysClassBlock, ec))
        if (auto device = ReadBlockDevice(entry)) devices.push_back(std::move(*device));
    std::sort(devices.begin(), devices.end(), TableOrder);

    const std::map<std::string, std::string> labels = ReadLabels(roots.DiskByLabel);
    const std::string mountInfo = ReadWholeFile(roots.MountInfo);
    std::vector<TDriveEntry> table;
    // Letters from C: on, past Z: as AA:, AB:, ...: a machine with many snap
    // loop devices (which sort first) must not lose its cards off the end.
    for (size_t i = 0; i < devices.size(); ++i) {
        const TBlockDevice& device = devices[i];
        TDriveEntry entry;
        entry.Letter = DriveLetterName(2 + i);
        entry.DevicePath = DevicePath(roots.DevFolder, device.Name);
        entry.Size = device.Size;
        entry.Kind = KindOf(device);
        entry.Identity = IdentityOf(device);
        entry.ImageFile = ImageFileShown(device);
        entry.MountPoint = MountPointOf(entry.Identity.Device, entry.DevicePath, mountInfo);
        entry.HoldsSystem =
            !roots.SystemFolder.empty() && !RoadOntoSourceDrive(roots.SystemFolder, entry.DevicePath).empty();
        entry.DisplayName = NameOf(device, labels) + " " + FormatDriveSize(device.Size) + " (" + entry.Letter + ")";
        table.push_back(std::move(entry));
    }
    return table;
}

std::optional<TDriveIdentity> ImageFileIdentity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    TDriveIdentity identity;
    identity.Device = static_cast<uint64_t>(info.st_dev);
    identity.File = static_cast<uint64_t>(info.st_ino);
    return identity;
}

std::optional<std::string> DriveDevicePath(const std::string& letter) {
    const auto drive = FindDrive(ListDrives(), letter);
    if (!drive) return std::nullopt;
    return drive->DevicePath;
}

}  // namespace orvella
