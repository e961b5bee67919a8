#pragma once
// A scan's DFXML report read back with libxml2's parser, as another tool
// would read it, and what the tests check against it: every saved file cut
// out of the volume again by its byte runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvella::test {

struct TReportedRun {
    uint64_t FileOffset = 0, ImgOffset = 0, Len = 0;
};

struct TReportedFile {
    std::string Name;
    uint64_t Size = 0;
    std::vector<TReportedRun> Runs;
    std::string Sha256;
    std::map<std::string, std::string> Decode;  // orvella:decode's attributes; empty without one
    std::string DecodeText;
    bool Partial = false;
};

struct TReadReport {
    bool WellFormed = false;
    std::string Error;  // the parser's complaint when not well formed
    std::string Program, Version, CommandLine;
    std::string ImageFilename;
    uint64_t ImageSize = 0;
    uint32_t SectorSize = 0;
    std::vector<TReportedFile> Files;
    std::map<std::string, std::string> ScanEnd;  // orvella:scan_end's attributes
    int UnknownElements = 0;  // children in neither namespace, or misplaced
};

TReadReport ReadDfxmlReport(const std::filesystem::path& path);

// The bytes of volume the runs name, in the file's order; empty when a run
// lies outside the volume or the file offsets leave a gap.
std::vector<uint8_t> CutRuns(const std::vector<uint8_t>& volume, const std::vector<TReportedRun>& runs);

std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace orvella::test
