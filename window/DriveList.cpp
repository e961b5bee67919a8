/*
 * Builds the Recover tab's drive list: item captions, the default pick, the filtered drive table,
 * and image files offered as extra drives with their letters and icons. DriveCaption feeds
 * DriveItemCaption, and NextFreeLetter gives the letter that ImageFileEntry puts into an image's
 * name.
 */
#include "window/DriveList.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "i18n/TranslateText.h"

namespace orvella {

std::string DriveCaption(const std::string& displayName) {
    const size_t close = displayName.find(":)");
    // The letter and its "(" must stand before ":)"; a name that starts with
    // ":)" has no letter part to move.
    if (close == std::string::npos || close < 2) return displayName;
    // A single letter is assumed first: in "Disk (E:)" close is 7 and open 5.
    size_t open = close - 2;
    // Drives past Z: have two or three letters: "(AB:)".
    for (size_t letters = 2; letters <= 3 && close > letters; ++letters) {
        const size_t candidate = close - letters - 1;
        const bool allUpper = std::all_of(displayName.begin() + static_cast<std::ptrdiff_t>(candidate + 1),
                                          displayName.begin() + static_cast<std::ptrdiff_t>(close),
                                          [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
        if (displayName[candidate] == '(' && allUpper) {
            open = candidate;
            break;
        }
    }
    std::string caption = "[";
    // Copies close-open characters from open+1, the letters and the colon, then the text before
    // the parenthesis: "Disk (AB:)" becomes "[AB:] Disk ".
    caption.append(displayName, open + 1, close - open).append("] ").append(displayName, 0, open);
    return caption;
}

std::string DriveItemCaption(const TDriveEntry& drive) {
    std::string caption = DriveCaption(drive.DisplayName);
    // A drive without a name ("[C:] ") takes no second blank before its marks.
    while (caption.size() >= 2 && caption.ends_with("  ")) caption.pop_back();
    if (!drive.MountPoint.empty()) caption.append("\u2013 ").append(drive.MountPoint).append(" ");
    if (drive.HoldsSystem) caption.append("(").append(TranslateText("system disk")).append(") ");
    return caption;
}

bool ShowsImageFile(const TDriveEntry& drive, const TDriveEntry& image) {
    // A drive that records no image file never matches; otherwise both the identity and the size
    // must agree.
    return drive.ImageFile && *drive.ImageFile == image.Identity && drive.Size == image.Size;
}

int DefaultDrive(const std::vector<TDriveEntry>& drives) {
    // The first removable or flash-card drive that does not hold the system wins, then the first
    // non-system drive of any kind; an empty list, or one of system drives only, gives -1.
    const auto card = std::find_if(drives.begin(), drives.end(), [](const TDriveEntry& drive) {
        return !drive.HoldsSystem && (drive.Kind == TDriveKind::Removable || drive.Kind == TDriveKind::FlashCard);
    });
    if (card != drives.end()) return static_cast<int>(card - drives.begin());
    const auto other = std::find_if(drives.begin(), drives.end(), [](const TDriveEntry& drive) { return !drive.HoldsSystem; });
    return other != drives.end() ? static_cast<int>(other - drives.begin()) : -1;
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
    // Opened and read, not merely looked at: a folder or an unreadable file is
    // refused in the system's own words, the name is taken in UTF-8 and the
    // size with 64-bit offsets on every system.
    ClearFileError();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFileUtf8(path, TFileAccess::faRead), &std::fclose);
    if (!file) throw EOSError(LastFileError(), path);
    ClearFileError();
    // A one-byte read proves the file readable: EOF with the error flag set is a failure, while
    // EOF alone is an empty file, accepted with size 0.
    if (std::fgetc(file.get()) == EOF && std::ferror(file.get())) throw EOSError(LastFileError(), path);
    if (!FileSeek(file.get(), 0, SEEK_END)) throw EOSError(LastFileError(), path);
    const int64_t size = FileTell(file.get());
    if (size < 0) throw EOSError(LastFileError(), path);
    TDriveEntry entry;
    entry.Letter = letter;
    entry.DevicePath = path;
    entry.Size = static_cast<uint64_t>(size);
    entry.Kind = TDriveKind::Image;
    // Left unset when no identity is found; ShowsImageFile compares this identity with a loop
    // device's image file.
    if (const auto identity = ImageFileIdentity(path)) entry.Identity = *identity;
    entry.DisplayName = Utf8FromPath(PathFromUtf8(path).filename()) + " " + FormatDriveSize(entry.Size);
    if (!letter.empty()) entry.DisplayName += " (" + letter + ")";
    return entry;
}

std::string NextFreeLetter(const std::vector<TDriveEntry>& entries) {
    // Moves past the highest numbered letter in entries, so entries using C: and F: lead to the
    // letter after F:; letters below C: or without a number change nothing.
    size_t next = 2;  // C:
    for (const TDriveEntry& entry : entries)
        if (const auto number = DriveLetterNumber(entry.Letter); number && *number >= next) next = *number + 1;
    const std::string letter = DriveLetterName(next);
    return DriveLetterNumber(letter) ? letter : std::string();
}

std::string DriveIconName(TDriveKind kind) {
    switch (kind) {
        case TDriveKind::Removable: return "drive-removable-media-usb";
        case TDriveKind::Optical: return "drive-optical";
        case TDriveKind::FlashCard: return "media-flash";
        case TDriveKind::Image: return "application-x-raw-disk-image";
        case TDriveKind::HardDisk: break;
    }
    // Hard disks share this fallback with any value the switch does not list.
    return "drive-harddisk";
}

}  // namespace orvella
