/*
 * Turns a drive table into tab-separated text for the command line and reads that text back.
 * DriveListText prints each drive for a person. ListingNote keeps the letter, escaped device path
 * and size of each drive. ListedDeviceIfChanged later finds the note's line for a letter and
 * compares it with the drive now under that letter. Both writers pass paths through
 * EscapeControlCharacters, so a tab or line break inside a path cannot split a line or add a
 * field.
 */
#include "cli/DriveLetters.h"

#include "window/DriveList.h"

namespace orvella {

bool IsDriveLetter(const std::string& source) {
    return source.size() >= 2 && source.back() == ':' && DriveLetterNumber(source).has_value();
}

// Each byte below 0x20, each 0x7F and each C2 byte followed by 80..9F is written as \xNN per byte.
// For example, ESC (0x1B) has high nibble 1 and low nibble 11, which kHex turns into \x1B.
std::string EscapeControlCharacters(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    const auto appendEscaped = [&escaped](unsigned char byte) {
        escaped += "\\x";
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 15];
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        // C1 controls come as C2 80..C2 9F in UTF-8; a terminal may act on them too.
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendEscaped(byte);
            appendEscaped(next);
            // The pair's second byte has already been written, so the loop steps past it.
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(byte);
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

std::string DriveListText(const std::vector<TDriveEntry>& table) {
    std::string text;
    for (const TDriveEntry& drive : table) {
        std::string caption = DriveItemCaption(drive);
        while (!caption.empty() && caption.back() == ' ') caption.pop_back();  // the window's padding
        text += drive.Letter + '\t' + EscapeControlCharacters(caption) + '\t' + EscapeControlCharacters(drive.DevicePath) +
                '\t' + std::to_string(drive.Size) + '\n';
    }
    return text;
}

std::string ListingNote(const std::vector<TDriveEntry>& table) {
    std::string note;
    for (const TDriveEntry& drive : table)
        note += drive.Letter + '\t' + EscapeControlCharacters(drive.DevicePath) + '\t' + std::to_string(drive.Size) + '\n';
    return note;
}

std::optional<std::string> ListedDeviceIfChanged(const std::string& note, const TDriveEntry& drive) {
    const auto wanted = DriveLetterNumber(drive.Letter);
    size_t start = 0;
    while (start < note.size()) {
        size_t end = note.find('\n', start);
        if (end == std::string::npos) end = note.size();
        const std::string line = note.substr(start, end - start);
        start = end + 1;
        const size_t tab = line.find('\t');
        const size_t lastTab = line.rfind('\t');
        // Lines with fewer than two tabs or another letter are skipped, and the first matching
        // line decides. For a note line of E:, /dev/sdb and 1000 separated by tabs, with drive E:
        // now on /dev/sdc of 1000 bytes, the result is "/dev/sdb".
        if (tab == std::string::npos || lastTab == tab || DriveLetterNumber(line.substr(0, tab)) != wanted) continue;
        const std::string device = line.substr(tab + 1, lastTab - tab - 1);
        const std::string size = line.substr(lastTab + 1);
        // The note holds the escaped path, so the current path is escaped before comparing. A
        // different size alone also counts as another drive.
        if (device == EscapeControlCharacters(drive.DevicePath) && size == std::to_string(drive.Size)) return std::nullopt;
        return device;
    }
    return std::nullopt;
}

std::optional<std::string> DeviceForLetter(const std::vector<TDriveEntry>& table, const std::string& letter) {
    const auto drive = FindDrive(table, letter);
    if (!drive) return std::nullopt;
    return drive->DevicePath;
}

}  // namespace orvella
