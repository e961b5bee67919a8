#pragma once
// The file a scan's report goes to: made new (never replacing a file), in a
// folder judged like the output folder, so that writing the report can no
// more reach the scanned drive than writing a picture can.

#include <cstdio>
#include <memory>
#include <string>

#include "recovery/OutputFolder.h"

namespace orvella {

struct TCloseFile {
    void operator()(std::FILE* file) const {
        if (file != nullptr) std::fclose(file);
    }
};
using TFilePtr = std::unique_ptr<std::FILE, TCloseFile>;

// What the report says made it, as the front end knows it.
struct TReportCreator {
    std::string Program;      // "orvella-cli"
    std::string Version;      // the program's version number
    std::string CommandLine;  // as it was given
};

struct TReportFile {
    std::string Path;  // as the user named it; empty: no report
    TFilePtr File;     // the new file, open (PrepareReportFile)
    TReportCreator Creator;
};

// Makes the new file path for the report of a scan of source. The folder it
// lies in is resolved, judged and made as PrepareOutputFolder does it (judge:
// RoadOntoSourceDrive unless given); the file must not exist yet. On fvReady
// file holds it open; otherwise problem says why not (for fvOnSource, the
// road onto the source).
TFolderVerdict PrepareReportFile(const std::string& path, const std::string& source, TFilePtr& file,
                                 std::string& problem, const TRoadJudge& judge = {});

}  // namespace orvella
