#include "platform/DriveTable.h"

#include <cctype>
#include <iterator>

namespace orvella {

std::optional<TDriveEntry> FindDrive(const std::vector<TDriveEntry>& table, const std::string& letter) {
    if (letter.empty() || letter.size() > 2 || (letter.size() == 2 && letter[1] != ':')) return std::nullopt;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    for (const TDriveEntry& entry : table)
        if (entry.Letter[0] == wanted) return entry;
    return std::nullopt;
}

std::string FormatDriveSize(uint64_t bytes) {
    // Decimal units as drive makers count them; one decimal below 100, and
    // truncated, so a card never looks bigger than it is.
    static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    uint64_t unit = 1;
    size_t index = 0;
    while (index + 1 < std::size(kUnits) && bytes / 1000 >= unit) {
        unit *= 1000;
        ++index;
    }
    const uint64_t whole = bytes / unit;
    if (index == 0 || whole >= 100) return std::to_string(whole) + " " + kUnits[index];
    const uint64_t tenth = bytes % unit / (unit / 10);
    return std::to_string(whole) + "." + std::to_string(tenth) + " " + kUnits[index];
}

}  // namespace orvella
