#include "recovery/PictureSaver.h"

#include <filesystem>

#include "platform/AtomicFile.h"

namespace orvella {

const char* const kUnknownDateFolder = "Unknown Date/";

namespace {

// Tag text counts only when something is left once spaces and control
// characters are taken off both ends.
bool HasVisibleText(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
    return last > first;
}

}  // namespace

TPictureSaver::TPictureSaver(std::string targetFolder, uint8_t sourceFilter, uint8_t sortMode,
                             std::atomic<int32_t>& restoredCount)
    : targetFolder_(std::move(targetFolder)),
      sourceFilter_(sourceFilter),
      sortMode_(sortMode),
      restoredCount_(restoredCount) {}

std::string TPictureSaver::DateFolderFormat(uint8_t sortMode) {
    switch (sortMode) {
        case smDay: return "yyyy-mm-dd/";
        case smMonth: return "yyyy-mm/";
        case smYear: return "yyyy/";
        default: return std::string();
    }
}

void TPictureSaver::HandlePicture(TMemoryStream& picture) {
    const bool anyPicture = (sourceFilter_ & sfAnyPicture) != 0;
    if (anyPicture && sortMode_ == smNone) {  // nothing to ask the metadata
        Save(picture, std::string());
        return;
    }
    // Without the any-picture bit a picture has to prove its origin.
    bool keep = anyPicture;
    std::string subfolder;
    LoadMetadata(picture);
    if (!exif_.Empty()) {
        if (!keep && (sourceFilter_ & sfCamera)) keep = HasUsableTag(exiftag::kMake);
        if (!keep && (sourceFilter_ & sfSoftware)) keep = HasUsableTag(exiftag::kSoftware);
        subfolder = exif_.DateTimeOriginal().AsText(DateFolderFormat(sortMode_));
    }
    exif_.Clear(true);
    if (!keep) return;
    if (sortMode_ != smNone && subfolder.empty()) subfolder = kUnknownDateFolder;
    Save(picture, subfolder);
}

// One damaged picture must not end the scan of a whole card. Whatever the
// reader raises (damage after the EXIF block, memory running out), the
// tags it read before stay and still decide origin and date: a camera
// picture with a broken segment further on is still a camera picture.
void TPictureSaver::LoadMetadata(TMemoryStream& picture) {
    picture.SetPosition(0);
    try {
        exif_.LoadFromStream(picture);
    } catch (const std::exception&) {
        // exif_ keeps what was read; the caller decides from it and clears it.
    }
}

bool TPictureSaver::HasUsableTag(uint16_t tagId) {
    TExifTag* tag = nullptr;
    return exif_.Sections(skPrimary).Find(tagId, tag) && tag->WellFormed() && HasVisibleText(tag->ToString());
}

void TPictureSaver::Save(TMemoryStream& picture, const std::string& subfolder) {
    if (subfolder.empty() || CreatedSubfolders.insert(subfolder).second) {
        // The result is ignored: a folder that could not be made shows as the save's error.
        std::error_code ignored;
        std::filesystem::create_directories(targetFolder_ + subfolder, ignored);
    }
    // Only the worker changes the count; it goes up once the file is really there.
    const int32_t number = restoredCount_.load() + 1;
    const std::string fileName = targetFolder_ + subfolder + std::to_string(number) + ".jpg";
    WriteFileAtomically(fileName, picture.Memory(), static_cast<size_t>(picture.Size()));
    restoredCount_.fetch_add(1);
}

}  // namespace orvella
