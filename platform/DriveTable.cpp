#include "platform/DriveTable.h"

#include <cctype>
#include <iterator>

namespace orvella {

namespace {
// Three letters reach 18,277 drives, more than any machine has.
constexpr size_t kMostLetters = 3;
}  // namespace

std::string DriveLetterName(size_t number) {
    // Bijective base 26: A..Z, then AA..ZZ, then AAA...
    std::string letters;
    for (size_t n = number + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + ":";
}

std::optional<size_t> DriveLetterNumber(const std::string& letter) {
    const size_t length = !letter.empty() && letter.back() == ':' ? letter.size() - 1 : letter.size();
    if (length == 0 || length > kMostLetters) return std::nullopt;
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const int c = std::toupper(static_cast<unsigned char>(letter[i]));
        if (c < 'A' || c > 'Z') return std::nullopt;
        n = n * 26 + static_cast<size_t>(c - 'A' + 1);
    }
    return n - 1;
}

std::optional<TDriveEntry> FindDrive(const std::vector<TDriveEntry>& table, const std::string& letter) {
    const auto wanted = DriveLetterNumber(letter);
    if (!wanted) return std::nullopt;
    for (const TDriveEntry& entry : table)
        if (DriveLetterNumber(entry.Letter) == wanted) return entry;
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
