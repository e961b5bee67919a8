#include "recovery/PictureSaver.h"

#include <filesystem>

#include "platform/AtomicFile.h"

namespace orvella {

TPictureSaver::TPictureSaver(std::string targetFolder, uint8_t sourceFilter, uint8_t sortMode,
                             std::atomic<int32_t>& restoredCount)
    : targetFolder_(std::move(targetFolder)),
      sourceFilter_(sourceFilter),
      sortMode_(sortMode),
      restoredCount_(restoredCount) {}

void TPictureSaver::HandlePicture(TMemoryStream& picture) {
    if ((sourceFilter_ & sfAnyPicture) && sortMode_ == 0) {
        Save(picture, std::string());
        return;
    }
}

void TPictureSaver::Save(TMemoryStream& picture, const std::string& subfolder) {
    // Only the worker changes the count; it goes up once the file is really there.
    const int32_t number = restoredCount_.load() + 1;
    if (subfolder.empty() || CreatedSubfolders.insert(subfolder).second) {
        // The result is ignored: a folder that could not be made shows as the save's error.
        std::error_code ignored;
        std::filesystem::create_directories(targetFolder_ + subfolder, ignored);
    }
    const std::string fileName = targetFolder_ + subfolder + std::to_string(number) + ".jpg";
    WriteFileAtomically(fileName, picture.Memory(), static_cast<size_t>(picture.Size()));
    restoredCount_.fetch_add(1);
}

}  // namespace orvella
