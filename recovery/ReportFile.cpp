/*
 * Splits the report path into folder and file name, refuses a name that stands for a folder,
 * resolves the folder, opens it through OpenFolderOffSource with the given judge, and creates the
 * new file inside that opened folder. The verdict tells the caller where it stands: fvReady leaves
 * file holding the new file, fvOnSource puts the road onto the source in problem, and fvUnusable
 * puts a reason in problem, including the text of any error the platform calls raise.
 */
#include "recovery/ReportFile.h"

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "platform/DriveIdentity.h"
#include "platform/FolderPath.h"

namespace orvella {

namespace {

// The folder part and the file name of path, with either separator on
// Windows; a path without a folder lies in the current one.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
#ifdef _WIN32
    const size_t separator = path.find_last_of("\\/");
#else
    const size_t separator = path.rfind('/');
#endif
    if (separator == std::string::npos) {
        folder = ".";
        name = path;
        return;
    }
    // A separator at index 0 keeps the root itself as the folder: "/r.xml" gives folder "/" and
    // name "r.xml", where substr(0, 0) would leave the folder empty.
    folder = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
    name = path.substr(separator + 1);
}

}  // namespace

TFolderVerdict PrepareReportFile(const std::string& path, const std::string& source, TFilePtr& file,
                                 std::string& problem, const TRoadJudge& judge) {
    std::string folder, name;
    SplitPath(path, folder, name);
    // A path ending in a separator, such as "out/", leaves the name empty.
    if (name.empty() || name == "." || name == "..") {
        problem = "it names a folder, not a file";
        return TFolderVerdict::fvUnusable;
    }
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return TFolderVerdict::fvUnusable;
    try {
        std::string road;
        const TFolderHandle opened = OpenFolderOffSource(*resolved, source, judge, road);
        if (!opened.Valid()) {
            problem = road;
            return TFolderVerdict::fvOnSource;
        }
        file.reset(CreateNewFileIn(opened, name));
        return TFolderVerdict::fvReady;
    } catch (const EOSError& e) {
        problem = IsAlreadyExistsError(e.ErrorCode()) ? "a file of that name exists already" : e.SystemText();
    } catch (const std::exception& e) {
        problem = e.what();
    }
    return TFolderVerdict::fvUnusable;
}

}  // namespace orvella
