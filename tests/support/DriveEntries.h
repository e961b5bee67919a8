#pragma once
// Drive tables as tests make them: entries written by hand, and the roots of
// a drive table laid out under a test folder.

#include <cstdint>
#include <string>

#include "platform/DriveTable.h"

namespace orvella::test {

inline TDriveEntry MakeDrive(std::string letter, std::string devicePath, std::string displayName, uint64_t size,
                             TDriveKind kind) {
    TDriveEntry entry;
    entry.Letter = std::move(letter);
    entry.DevicePath = std::move(devicePath);
    entry.DisplayName = std::move(displayName);
    entry.Size = size;
    entry.Kind = kind;
    return entry;
}

// A drive table read from a fake sysfs: no mount table and no system drive,
// so that what the machine itself mounts never shows in a test's captions.
inline TDriveTableRoots FakeDriveTableRoots(std::string sysClassBlock, std::string devFolder, std::string diskByLabel) {
    TDriveTableRoots roots;
    roots.SysClassBlock = std::move(sysClassBlock);
    roots.DevFolder = std::move(devFolder);
    roots.DiskByLabel = std::move(diskByLabel);
    roots.MountInfo.clear();
    roots.SystemFolder.clear();
    return roots;
}

}  // namespace orvella::test
