#include "cli/DriveLetters.h"

#include "window/DriveList.h"

namespace orvella {

bool IsDriveLetter(const std::string& source) {
    if (source.size() != 2 || source[1] != ':') return false;
    const char c = source[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string DriveListText(const std::vector<TDriveEntry>& table) {
    std::string text;
    for (const TDriveEntry& drive : table) {
        std::string caption = DriveCaption(drive.DisplayName);
        while (!caption.empty() && caption.back() == ' ') caption.pop_back();  // the window's padding
        text += drive.Letter + '\t' + caption + '\t' + drive.DevicePath + '\t' + std::to_string(drive.Size) + '\n';
    }
    return text;
}

std::optional<std::string> DeviceForLetter(const std::vector<TDriveEntry>& table, const std::string& letter) {
    const auto drive = FindDrive(table, letter);
    if (!drive) return std::nullopt;
    return drive->DevicePath;
}

}  // namespace orvella
