#pragma once
// Drive letters on the command line: the same lettered drive table the
// window shows, so that a script and the window scan the same device.

#include <optional>
#include <string>
#include <vector>

#include "platform/DriveTable.h"

namespace orvella {

// "E:", "e:" or "AB:": one to three letters and a colon, nothing else. A
// file of that name is reached as "./E:".
bool IsDriveLetter(const std::string& source);

// One line per drive: letter, caption, device path and size in bytes,
// separated by tabs. Control characters in a caption or path (a label may
// hold tabs and line breaks) are written as \xNN, so every line is a drive.
std::string DriveListText(const std::vector<TDriveEntry>& table);

// text with its control characters (C0, DEL and C1) written as \xNN.
std::string EscapeControlCharacters(const std::string& text);

// What a listing showed, kept until the next run: letter, device and size
// of each drive.
std::string ListingNote(const std::vector<TDriveEntry>& table);

// When the last listing (note) showed letter for another drive than drive,
// its device as it was listed; nothing when it is the same drive, or the
// note does not know the letter.
std::optional<std::string> ListedDeviceIfChanged(const std::string& note, const TDriveEntry& drive);

// The device a letter stands for in table; nothing when no drive has it.
std::optional<std::string> DeviceForLetter(const std::vector<TDriveEntry>& table, const std::string& letter);

}  // namespace orvella
