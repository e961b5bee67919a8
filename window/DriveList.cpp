#include "window/DriveList.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/Exceptions.h"

namespace orvella {

std::string DriveCaption(const std::string& displayName) {
    const size_t close = displayName.find(":)");
    // The letter and its "(" must stand before ":)"; a name that starts with
    // ":)" has no letter part to move.
    if (close == std::string::npos || close < 2) return displayName;
    const size_t open = close - 2;
    std::string caption = "[";
    caption.append(displayName, open + 1, 2).append("] ").append(displayName, 0, open);
    return caption;
}

std::vector<TDriveEntry> EnumerateDrives(bool allDrives, const TDriveTableRoots& roots) {
    std::vector<TDriveEntry> drives = ListDrives(roots);
    if (allDrives) return drives;
    std::vector<TDriveEntry> removable;
    for (TDriveEntry& drive : drives)
        if (drive.Kind == TDriveKind::Removable) removable.push_back(std::move(drive));
    return removable;
}

TDriveEntry ImageFileEntry(const std::string& path, const std::string& letter) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseLastOSError(path);
    if (S_ISDIR(info.st_mode)) throw EOSError(EISDIR, path);
    TDriveEntry entry;
    entry.Letter = letter;
    entry.DevicePath = path;
    entry.Size = static_cast<uint64_t>(info.st_size);
    entry.Kind = TDriveKind::Image;
    const std::string fileName = std::filesystem::path(path).filename().string();
    entry.DisplayName = fileName + " " + FormatDriveSize(entry.Size);
    if (!letter.empty()) entry.DisplayName += " (" + letter + ")";
    return entry;
}

std::string NextFreeLetter(const std::vector<TDriveEntry>& entries) {
    char next = 'C';
    for (const TDriveEntry& entry : entries)
        if (!entry.Letter.empty() && entry.Letter[0] >= next) next = static_cast<char>(entry.Letter[0] + 1);
    if (next > 'Z') return {};
    return std::string(1, next) + ":";
}

std::string DriveIconName(TDriveKind kind) {
    switch (kind) {
        case TDriveKind::Removable: return "drive-removable-media-usb";
        case TDriveKind::Optical: return "drive-optical";
        case TDriveKind::FlashCard: return "media-flash";
        case TDriveKind::Image: return "application-x-raw-disk-image";
        case TDriveKind::HardDisk: break;
    }
    return "drive-harddisk";
}

}  // namespace orvella
