#pragma once
// The command line of orvella-cli.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recovery/ScanRequest.h"

namespace orvella {

struct TCliOptions {
    bool Quiet = false;
    bool ShowHelp = false;
    bool ShowVersion = false;
    bool ListDrives = false;
    bool Deep = false;
    uint32_t SectorSize = 512;
    int64_t MaxPictureSize = 64 * 1048576;  // bytes
    TSourceFilter SourceFilter = TSourceFilter::sfAnyPicture;
    TSortMode SortMode = TSortMode::smNone;
    uint8_t Kinds = 1;  // TPictureKinds bits; JPEG alone by default
    std::string Source;
    std::string OutputFolder;
    std::string ReportPath;  // --report: empty for none
};

// The arguments as one line that a shell would split back into them: an
// argument with spaces, quotes or other special characters is put in single
// quotes.
std::string CommandLineText(const std::vector<std::string>& args);

// Parses the arguments (without the program name). On a usage error answers
// nothing and puts the message into error.
std::optional<TCliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kCliUsage;

}  // namespace orvella
