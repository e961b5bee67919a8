/*
 * Prepares the output folder in order: resolves the path, refuses it when the longest picture path
 * would be too long, opens it while judging whether writes could reach the source, then proves a
 * file can be created. Failures come back as a verdict with a problem text and are not raised.
 */
#include "recovery/OutputFolder.h"

#include "base/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/DriveIdentity.h"
#include "platform/FolderPath.h"
#include "recovery/PictureSaver.h"

namespace orvella {

TFolderHandle OpenFolderOffSource(const std::string& resolvedPath, const std::string& source,
                                  const TRoadJudge& judge, std::string& road) {
    bool onSource = false;
    TFolderHandle opened = OpenJudgedFolder(
        resolvedPath,
        [&](const std::string& existing) {
            // A caller's judge replaces RoadOntoSourceDrive; any non-empty road counts as reaching
            // the source.
            road = judge ? judge(existing) : RoadOntoSourceDrive(existing, source);
            return !road.empty();
        },
        onSource);
    if (onSource) return TFolderHandle();
    // Cleared so that an opened folder never comes back with a road text.
    road.clear();
    return opened;
}

TFolderVerdict PrepareOutputFolder(const std::string& folder, const std::string& source, TSortMode sortMode,
                                   TOutputFolder& prepared, std::string& problem, const TRoadJudge& judge) {
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return TFolderVerdict::fvUnusable;
    // Refused before anything is made or scanned, not an hour into the scan.
    problem = TPictureSaver::PathLengthProblem(*resolved, sortMode);
    if (!problem.empty()) return TFolderVerdict::fvUnusable;
    try {
        std::string road;
        TFolderHandle opened = OpenFolderOffSource(*resolved, source, judge, road);
        // Other failures raise EOSError, so an invalid handle here can only mean the on-source
        // case.
        if (!opened.Valid()) {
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
