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
    uint32_t SectorSize = 512;
    std::string Source;
    std::string OutputFolder;
};

// Parses the arguments (without the program name). On a usage error answers
// nothing and puts the message into error.
std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;

}  // namespace orvella
