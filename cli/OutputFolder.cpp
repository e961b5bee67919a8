#include "cli/OutputFolder.h"

#include "base/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/DriveIdentity.h"
#include "platform/FolderPath.h"

namespace orvella {

TFolderVerdict PrepareOutputFolder(const std::string& folder, const std::string& source, std::string& path,
                                   std::string& problem) {
    // Judged and made on the same resolved path, so what was judged is what
    // gets written.
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) return TFolderVerdict::fvUnusable;
    if (FolderIsOnSourceDrive(*resolved, source)) return TFolderVerdict::fvOnSource;

    if (const int error = MakeFolders(*resolved); error != 0) {
        problem = SystemErrorText(error);
        return TFolderVerdict::fvUnusable;
    }
    // Found out now rather than at the first picture, an hour into the scan.
    try {
        CheckFileCanBeCreated(*resolved);
    } catch (const EOSError& e) {
        problem = "no file can be created in it: " + e.SystemText();
        return TFolderVerdict::fvUnusable;
    }
    path = *resolved;
    return TFolderVerdict::fvReady;
}

}  // namespace orvella
