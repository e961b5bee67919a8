#pragma once
// The drive list of the Recover tab: which drives it offers, how an item is
// captioned, and which device each item scans.

#include <string>
#include <vector>

#include "platform/DriveTable.h"

namespace orvella {

// "Removable Disk (E:)" becomes "[E:] Removable Disk ": the letter part in
// parentheses moves to the front in square brackets, the blank before it
// stays at the end. A name without ":)" stays as it is.
std::string DriveCaption(const std::string& displayName);

// A drive as the list offers it: its caption, then where it is mounted, and
// a mark on the system's own drive. Ends with a blank, as DriveCaption does.
std::string DriveItemCaption(const TDriveEntry& drive);

// True when drive is a loop device over the very bytes of the image file
// entry: both are one item.
bool ShowsImageFile(const TDriveEntry& drive, const TDriveEntry& image);

// Which drive the list selects when the user has chosen none: a removable
// card, else the first drive that does not hold the system; -1 for none.
int DefaultDrive(const std::vector<TDriveEntry>& drives);

// The drive table; with allDrives false only removable drives (USB or an
// unknown bus), which leaves fixed disks, optical drives and card slots out.
std::vector<TDriveEntry> EnumerateDrives(bool allDrives, const TDriveTableRoots& roots = {});

// A disk image file as a further drive: "<file name> <size> (letter)".
// Raises EOSError when the file cannot be examined.
TDriveEntry ImageFileEntry(const std::string& path, const std::string& letter);

// The letter after the last one used in entries ("C:" for none); empty past Z:.
std::string NextFreeLetter(const std::vector<TDriveEntry>& entries);

// The theme icon for a kind of drive.
std::string DriveIconName(TDriveKind kind);

}  // namespace orvella
