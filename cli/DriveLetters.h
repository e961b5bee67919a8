#pragma once
// Drive letters on the command line: the same lettered drive table the
// window shows, so that a script and the window scan the same device.

#include <optional>
#include <string>
#include <vector>

#include "platform/DriveTable.h"

namespace orvella {

// "E:" or "e:": a letter and a colon, nothing else. A file of that name is
// reached as "./E:".
bool IsDriveLetter(const std::string& source);

// One line per drive: letter, caption, device path and size in bytes,
// separated by tabs.
std::string DriveListText(const std::vector<TDriveEntry>& table);

// The device a letter stands for in table; nothing when no drive has it.
std::optional<std::string> DeviceForLetter(const std::vector<TDriveEntry>& table, const std::string& letter);

}  // namespace orvella
