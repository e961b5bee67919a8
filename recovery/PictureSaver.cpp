#include "recovery/PictureSaver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPath.h"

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

// The n of a name "n.jpg" (any letter case), or 0.
uint64_t PictureNumber(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 18 || name.size() != dot + 4) return 0;
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".jpg") return 0;
    uint64_t number = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    return number;
}

// The highest n of the n.jpg files in folder; 0 when it has none or cannot
// be listed (the no-replace write still keeps every file safe then).
uint64_t HighestPictureNumber(const std::string& folder) {
    uint64_t highest = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(PathFromUtf8(folder), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        highest = std::max(highest, PictureNumber(Utf8FromPath(it->path().filename())));
    return highest;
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
    const std::string folder = targetFolder_ + subfolder;
    if (subfolder.empty() || CreatedSubfolders.insert(subfolder).second) MakeFolder(folder);
    // A second run into the same folder goes on after the first one's pictures.
    if (numberedFolders_.insert(subfolder).second)
        nextFileNumber_ = std::max(nextFileNumber_, HighestPictureNumber(folder) + 1);
    // A name that is taken, also one taken since the folder was looked at, is passed over.
    while (!WriteNewFileAtomically(folder + std::to_string(nextFileNumber_) + ".jpg", picture.Memory(),
                                   static_cast<size_t>(picture.Size())))
        ++nextFileNumber_;
    ++nextFileNumber_;
    // Only the worker changes the count; it goes up once the file is really there.
    restoredCount_.fetch_add(1);
}

// A folder that cannot be made ends the scan with the system's reason (a full
// disk, no permission), not with the error of the first file put into it.
void TPictureSaver::MakeFolder(const std::string& folder) {
    if (const int error = MakeFolders(folder); error != 0)
        throw EOSError(error, "Cannot create the folder \"" + folder + "\"");
}

}  // namespace orvella
