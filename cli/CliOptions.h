#pragma once
// The command line of orvella-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvella {

struct TCliOptions {
    bool Quiet = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
    bool ListDrives = false;
    uint32_t SectorSize = 512;
    int64_t MaxPictureSize = 64 * 1048576;  // bytes
    uint8_t SourceFilter = 1;  // 1 every picture, 2 camera, 4 software, 6 both
    uint8_t SortMode = 0;      // 0 none, 1 day, 2 month, 3 year
    std::string Source;
    std::string OutputFolder;
};

// Parses the arguments (without the program name). On a usage error answers
// nothing and puts the message into error.
std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;

}  // namespace orvella
