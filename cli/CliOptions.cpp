#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>

namespace orvella {

const char* const kCliUsage =
    "Usage: orvella-cli [--quiet] [--sector-size=N] [--only=KINDS] [--sort=BY] SOURCE OUTPUT_FOLDER\n"
    "       orvella-cli --help | --version\n"
    "\n"
    "Finds every JPEG picture on SOURCE, read as raw bytes from the first to the\n"
    "last, and writes each as OUTPUT_FOLDER/1.jpg, 2.jpg, ... Deleted pictures and\n"
    "pictures on a damaged file system are found too. SOURCE is never written to.\n"
    "\n"
    "  SOURCE            a block device, a partition, a loop device or a disk image file\n"
    "  OUTPUT_FOLDER     where the pictures go (created with its parents); it must\n"
    "                    not be on the drive being scanned\n"
    "  --quiet           no live progress line on stderr\n"
    "  --sector-size=N   sector size of an image file in bytes (default 512)\n"
    "  --only=KINDS      keep only pictures made by a camera or phone (camera), by\n"
    "                    graphics software (software), or both (camera,software),\n"
    "                    judged by the picture's EXIF Make and Software; default: all\n"
    "  --sort=BY         none, day, month or year: one folder per day, month or year\n"
    "                    the picture was taken (\"Unknown Date\" without a date)\n"
    "  --help            show this text\n"
    "  --version         show the program version\n"
    "\n"
    "Exit status: 0 completed, 1 SOURCE cannot be read or holds no medium,\n"
    "2 usage error or refused OUTPUT_FOLDER, 3 the scan ended on an error,\n"
    "130 interrupted.\n";

namespace {

constexpr uint32_t kLargestSectorSize = 1048576;

// "camera", "software" or both, comma-separated, in any order.
bool ParseOnly(const std::string& text, uint8_t& filter) {
    filter = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string kind = text.substr(start, comma - start);
        if (kind == "camera")
            filter |= 2;
        else if (kind == "software")
            filter |= 4;
        else
            return false;
        start = comma + 1;
    }
    return true;
}

bool ParseSort(const std::string& text, uint8_t& mode) {
    const char* const names[] = {"none", "day", "month", "year"};
    for (uint8_t i = 0; i < 4; ++i)
        if (text == names[i]) {
            mode = i;
            return true;
        }
    return false;
}

bool ParseSectorSize(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 1 && value <= kLargestSectorSize;
}

}  // namespace

std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    TCliOptions options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.Quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.ShowHelp = true;
        } else if (arg == "--version") {
            options.ShowVersion = true;
        } else if (arg.rfind("--sector-size=", 0) == 0) {
            if (!ParseSectorSize(arg.substr(14), options.SectorSize)) {
                error = "invalid sector size '" + arg.substr(14) + "' (a number from 1 to 1048576)";
                return std::nullopt;
            }
        } else if (arg.rfind("--only=", 0) == 0) {
            if (!ParseOnly(arg.substr(7), options.SourceFilter)) {
                error = "invalid --only '" + arg.substr(7) + "' (camera, software or camera,software)";
                return std::nullopt;
            }
        } else if (arg.rfind("--sort=", 0) == 0) {
            if (!ParseSort(arg.substr(7), options.SortMode)) {
                error = "invalid --sort '" + arg.substr(7) + "' (none, day, month or year)";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (options.ShowHelp || options.ShowVersion) return options;
    if (operands.size() != 2) {
        error = operands.size() < 2 ? "SOURCE and OUTPUT_FOLDER are needed" : "too many arguments";
        return std::nullopt;
    }
    options.Source = operands[0];
    options.OutputFolder = operands[1];
    if (options.Source.empty() || options.OutputFolder.empty()) {
        error = "SOURCE and OUTPUT_FOLDER must not be empty";
        return std::nullopt;
    }
    return options;
}

}  // namespace orvella
