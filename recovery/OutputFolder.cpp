#include "recovery/OutputFolder.h"

#include "base/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/DriveIdentity.h"
#include "platform/FolderPath.h"
#include "recovery/PictureSaver.h"

namespace orvella {

TFolderVerdict PrepareOutputFolder(const std::string& folder, const std::string& source, TSortMode sortMode,
                                   TOutputFolder& prepared, std::string& problem, const TRoadJudge& judge) {
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return TFolderVerdict::fvUnusable;
    // Refused before anything is made or scanned, not an hour into the scan.
    problem = TPictureSaver::PathLengthProblem(*resolved, sortMode);
    if (!problem.empty()) return TFolderVerdict::fvUnusable;
    try {
        // Judged and opened on the same resolved path, and checked to be the
        // same folder, so what was judged is what gets written.
        bool onSource = false;
        std::string road;
        TFolderHandle opened = OpenJudgedFolder(
            *resolved,
            [&](const std::string& existing) {
                road = judge ? judge(existing) : RoadOntoSourceDrive(existing, source);
                return !road.empty();
            },
            onSource);
        if (onSource) {
            problem = road;
            return TFolderVerdict::fvOnSource;
        }
        try {
            CheckFileCanBeCreated(opened);
        } catch (const EOSError& e) {
            problem = "no file can be created in it: " + e.SystemText();
            return TFolderVerdict::fvUnusable;
        }
        prepared.Path = *resolved;
        prepared.Folder = std::move(opened);
        return TFolderVerdict::fvReady;
    } catch (const EOSError& e) {
        problem = e.SystemText();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    return TFolderVerdict::fvUnusable;
}

}  // namespace orvella
