#pragma once
// The drives of this machine, each with a letter, as the window's drive list
// and the command line show them. On Windows these are the system's logical
// drives with their own letters. On Linux the table comes from
// /sys/class/block: whole disks and partitions that have a size, and loop
// devices that have a backing file; no ram or zram devices; they get letters
// from C: on, and past Z: they go on as AA:, AB:, ... AZ:, BA:, ... the way
// spreadsheet columns are counted, so no drive is ever left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

enum class TDriveKind { Removable, HardDisk, Optical, FlashCard, Image };

// What tells one device from another that later has the same name: a card
// swapped in the same reader, a loop device attached to another image. On
// Linux: the device number, the kernel's disk sequence number (new at every
// attach and every change of medium) and, for a loop device, its backing
// file; for an image file its file system and file number. On Windows: the
// volume's serial number, for an image file its file index.
struct TDriveIdentity {
    uint64_t Device = 0;
    uint64_t Sequence = 0;
    uint64_t File = 0;
    bool operator==(const TDriveIdentity&) const = default;
};

struct TDriveEntry {
    std::string Letter;       // "C:", "D:", ..., "Z:", "AA:", ... in table order
    std::string DevicePath;   // "/dev/sdb1", \\.\E:; what a scan opens
    std::string DisplayName;  // "<label or model> <size> (E:)"
    uint64_t Size = 0;        // bytes
    TDriveKind Kind = TDriveKind::HardDisk;
    TDriveIdentity Identity;  // together with Size, what the entry was made from
    // A loop device that shows an image file from its first byte: the file's
    // identity as ImageFileIdentity gives it, so that the file named as well
    // is known for the same bytes (when the sizes agree too).
    std::optional<TDriveIdentity> ImageFile;
    // Where its file system is mounted ("/media/u/CARD"); empty when it is
    // not, and on Windows, where the letter says it.
    std::string MountPoint;
    // The drive the running system lives on (the one holding / or the
    // Windows folder): never what the window offers first.
    bool HoldsSystem = false;
};

// Where the table is read from on Linux; tests point these at a fake tree.
struct TDriveTableRoots {
    std::string SysClassBlock = "/sys/class/block";
    std::string DevFolder = "/dev";
    std::string DiskByLabel = "/dev/disk/by-label";
    std::string MountInfo = "/proc/self/mountinfo";
    // Where the running system lives; empty to mark no drive as the system's.
    std::string SystemFolder = "/";
};

std::vector<TDriveEntry> ListDrives(const TDriveTableRoots& roots = {});

// The identity of an image file as ImageFileEntry records it; nothing when
// the file cannot be examined.
std::optional<TDriveIdentity> ImageFileIdentity(const std::string& path);

// The entry for a letter such as "E:", "e:" or "AB:" (the colon may be left out).
std::optional<TDriveEntry> FindDrive(const std::vector<TDriveEntry>& table, const std::string& letter);

// Letters counted from A: = 0: C: is 2, Z: is 25, AA: is 26, AB: is 27.
// DriveLetterName gives "C:" for 2; DriveLetterNumber reads one to three
// letters in either case with an optional colon, and answers nothing for
// anything else.
std::string DriveLetterName(size_t number);
std::optional<size_t> DriveLetterNumber(const std::string& letter);

// The device a drive letter such as "E:" stands for; nothing when there is
// no such drive. On Windows every letter names its own volume, \\.\E:.
std::optional<std::string> DriveDevicePath(const std::string& letter);

// "1.9 GB", "512 MB", "31.9 GB": the size as the display name shows it.
std::string FormatDriveSize(uint64_t bytes);

}  // namespace orvella
