#include "recovery/PictureSaver.h"

#include <algorithm>
#include <cctype>

#include "base/ByteView.h"
#include "base/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/FileRecipient.h"
#include "platform/FolderPath.h"
#include "recovery/ScanOutcome.h"
#include "recovery/kinds/Cr3Metadata.h"
#include "recovery/kinds/HeifExif.h"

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

// The n of a name "n.jpg", or of the same with the extension of another
// kind the scan saves (any letter case); else 0.
uint64_t PictureNumber(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 18) return 0;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool known = false;
    for (uint8_t k = static_cast<uint8_t>(TPictureKind::Jpeg); k <= static_cast<uint8_t>(TPictureKind::Avif); ++k)
        known = known || extension == PictureKindExtension(static_cast<TPictureKind>(k));
    if (!known) return 0;
    uint64_t number = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    return number;
}

// The highest n of the n.jpg files in folder; 0 when it has none or cannot
// be listed (the no-replace write still keeps every file safe then).
uint64_t HighestPictureNumber(const TFolderHandle& folder) {
    uint64_t highest = 0;
    try {
        for (const std::string& name : folder.EntryNames()) highest = std::max(highest, PictureNumber(name));
    } catch (const EOSError&) {
    }
    return highest;
}

// A killed run's leftovers go; a folder that cannot be listed keeps them,
// which harms nobody.
void RemoveLeftovers(const TFolderHandle& folder) {
    try {
        RemoveStaleTemporaryFiles(folder);
    } catch (const EOSError&) {
    }
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace

TPictureSaver::TPictureSaver(std::string targetFolder, TSourceFilter sourceFilter, TSortMode sortMode,
                             std::atomic<int32_t>& restoredCount, const TFolderHandle* openedFolder)
    : targetFolder_(std::move(targetFolder)),
      sourceFilter_(sourceFilter),
      sortMode_(sortMode),
      restoredCount_(restoredCount),
      outputFolder_(openedFolder != nullptr && openedFolder->Valid() ? openedFolder : nullptr) {
    if (outputFolder_ != nullptr) RemoveLeftovers(*outputFolder_);
}

std::string TPictureSaver::PathLengthProblem(const std::string& folder, TSortMode sortMode) {
    std::string dateFolder;
    if (sortMode != TSortMode::smNone) {
        dateFolder = kUnknownDateFolder;
        if (DateFolderFormat(sortMode).size() > dateFolder.size()) dateFolder = DateFolderFormat(sortMode);
    }
    // "." + n.jpg + "." + process id + ".part" + "." + try, each number at its longest.
    const std::string longestName = "." + std::string(20, '9') + ".jpg." + std::string(10, '9') + ".part.99";
    const std::string base = WithoutTrailingSlash(folder) + "/";
    const std::string longestFolder = WithoutTrailingSlash(base + dateFolder);
    const std::string longestFile = base + dateFolder + longestName;
    if (PathFitsSystemLimit(longestFolder, true) && PathFitsSystemLimit(longestFile, false)) return std::string();
    return "the paths of the pictures in it would be longer than the system allows (up to " +
           std::to_string(longestFile.size()) + " characters)";
}

std::string TPictureSaver::DateFolderFormat(TSortMode sortMode) {
    switch (sortMode) {
        case TSortMode::smDay: return "yyyy-mm-dd/";
        case TSortMode::smMonth: return "yyyy-mm/";
        case TSortMode::smYear: return "yyyy/";
        case TSortMode::smNone: break;
    }
    return std::string();
}

void TPictureSaver::HandlePicture(const TFoundPicture& found) {
    TMemoryStream& picture = found.Data;
    const bool anyPicture = Keeps(sourceFilter_, TSourceFilter::sfAnyPicture);
    if (anyPicture && sortMode_ == TSortMode::smNone) {  // nothing to ask the metadata
        Save(found, std::string());
        return;
    }
    // Without the any-picture bit a picture has to prove its origin.
    bool keep = anyPicture;
    std::string subfolder;
    if (found.Kind == TPictureKind::Jpeg)
        LoadMetadata(picture);
    else
        LoadFileMetadata(picture, found.Kind);
    if (!exif_.Empty()) {
        if (!keep && Keeps(sourceFilter_, TSourceFilter::sfCamera)) keep = HasUsableTag(exiftag::kMake);
        if (!keep && Keeps(sourceFilter_, TSourceFilter::sfSoftware)) keep = HasUsableTag(exiftag::kSoftware);
        subfolder = exif_.DateTimeOriginal().AsText(DateFolderFormat(sortMode_));
    }
    exif_.Clear(true);
    if (!keep) {
        ++passedOver_;
        return;
    }
    if (sortMode_ != TSortMode::smNone && subfolder.empty()) subfolder = kUnknownDateFolder;
    Save(found, subfolder);
}

// The metadata of a file of another kind, where the reader knows where it
// is: a RAW file built on TIFF is read as one EXIF block, a RAF file through
// the JPEG preview its header names, a HEIC or AVIF file through its Exif
// item, a CR3 through the two TIFF structures in its Canon box. As with a
// JPEG, what was read before damage still counts.
void TPictureSaver::LoadFileMetadata(TMemoryStream& file, TPictureKind kind) {
    try {
        switch (kind) {
            case TPictureKind::Orf:
            case TPictureKind::Rw2: {
                // TIFF but for the maker's own number in place of 42, read in the file's byte order.
                const TByteView view(file.Memory(), static_cast<size_t>(file.Size()));
                uint16_t magic = 0;
                uint8_t mark = 0;
                if (view.U8(0, mark) && (mark == 'M' ? view.U16BE(2, magic) : view.U16LE(2, magic)))
                    exif_.LoadFromTiffFile(file, magic);
                break;
            }
            case TPictureKind::Cr2:
            case TPictureKind::Nef:
            case TPictureKind::Arw:
            case TPictureKind::Dng:
            case TPictureKind::Pef: exif_.LoadFromTiffFile(file); break;
            case TPictureKind::Raf: {
                const TByteView view(file.Memory(), static_cast<size_t>(file.Size()));
                uint32_t preview = 0;
                if (view.U32BE(0x54, preview) && view.Holds(preview, 2)) {
                    file.SetPosition(preview);
                    exif_.LoadFromStream(file);
                }
                break;
            }
            case TPictureKind::Cr3: {
                TCr3Metadata found;
                if (FindCr3Metadata(TByteView(file.Memory(), static_cast<size_t>(file.Size())), found)) {
                    TMemoryStream primary, exif;
                    primary.WriteBuffer(file.Memory() + found.PrimaryStart, found.PrimarySize);
                    exif.WriteBuffer(file.Memory() + found.ExifStart, found.ExifSize);
                    exif_.LoadFromTiffPair(primary, exif);
                }
                break;
            }
            case TPictureKind::Heic:
            case TPictureKind::Avif: {
                size_t start = 0, size = 0;
                if (FindHeifExifBlock(TByteView(file.Memory(), static_cast<size_t>(file.Size())), start, size)) {
                    TMemoryStream block;
                    block.WriteBuffer(file.Memory() + start, size);
                    exif_.LoadFromTiffFile(block);
                }
                break;
            }
            default: break;
        }
    } catch (const std::exception&) {
    }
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

// A picture that cannot be written ends the scan: the next one would fail
// the same way (a full disk, a folder taken away), and the user has to know.
void TPictureSaver::Save(const TFoundPicture& picture, const std::string& dateFolder) {
    const char* extension = PictureKindExtension(picture.Kind);
    // Cut-off pictures are never mixed with whole ones.
    const std::string subfolder = picture.Partial ? dateFolder + kPartialFolder : dateFolder;
    try {
        const TFolderHandle& folder = FolderFor(subfolder);
        // A second run into the same folder goes on after the first one's pictures.
        if (numberedFolders_.insert(subfolder).second) {
            RemoveLeftovers(folder);
            nextFileNumber_ = std::max(nextFileNumber_, HighestPictureNumber(folder) + 1);
        }
        const std::string name = WriteNumbered(picture.Data, folder, !picture.Partial, extension);
        if (picture.Partial)
            ++partialSaved_;
        else if (picture.Runs.size() > 1)
            ++joinedSaved_;
        if (OnSaved) OnSaved(TSavedPicture{subfolder + name, picture});
    } catch (const EFolderRefused& e) {
        throw EScanFailure::FolderRefused(e);
    } catch (const EOSError& e) {
        const std::string picturePath = targetFolder_ + subfolder + std::to_string(nextFileNumber_) + "." + extension;
        throw EScanFailure::OfSystem(TScanFailure::sfCannotSavePicture, e.ErrorCode(), picturePath);
    }
}

// Answers the name the picture was given.
std::string TPictureSaver::WriteNumbered(TMemoryStream& picture, const TFolderHandle& folder, bool counted,
                                         const char* extension) {
    // A name that is taken, also one taken since the folder was looked at, is passed over.
    while (!WriteNewFileAtomically(folder, std::to_string(nextFileNumber_) + "." + extension, picture.Memory(),
                                   static_cast<size_t>(picture.Size())))
        ++nextFileNumber_;
    const std::string name = std::to_string(nextFileNumber_++) + "." + extension;
    GiveToFileRecipient(folder, name);
    // Only the worker changes the count; it goes up once the file is really there.
    if (counted) restoredCount_.fetch_add(1);
    return name;
}

// Without a folder from the front end, the target folder is made and opened
// at the first picture. A folder that cannot be made ends the scan with the
// system's reason (a full disk, no permission), not with the error of the
// first file put into it.
const TFolderHandle& TPictureSaver::OutputFolder() {
    if (outputFolder_ != nullptr) return *outputFolder_;
    std::string problem;
    const std::string folder = WithoutTrailingSlash(targetFolder_);
    const auto resolved = ResolveFolderPath(folder, problem);
    if (!resolved) throw EScanFailure::OfProblem(TScanFailure::sfCannotCreateFolder, folder, problem);
    bool refused = false;
    try {
        ownFolder_ = OpenJudgedFolder(*resolved, [](const std::string&) { return false; }, refused);
    } catch (const EOSError& e) {
        throw EScanFailure::OfSystem(TScanFailure::sfCannotCreateFolder, e.ErrorCode(), folder);
    }
    RemoveLeftovers(ownFolder_);
    outputFolder_ = &ownFolder_;
    return ownFolder_;
}

// The date folder is opened below the output folder, never by its path: one
// that is a link or has another drive mounted on it ends the run (see
// TFolderHandle::OpenChild) instead of sending pictures elsewhere. Pictures
// come mostly in date order, so the last one stays open.
const TFolderHandle& TPictureSaver::FolderFor(const std::string& subfolder) {
    const TFolderHandle& output = OutputFolder();
    if (subfolder.empty()) return output;
    const std::string name = WithoutTrailingSlash(subfolder);
    if (name != openSubfolder_ || !subfolder_.Valid()) {
        subfolder_ = TFolderHandle();
        subfolderParent_ = TFolderHandle();
        openSubfolder_.clear();
        // One level at a time ("2021-06-01/Partial"), each below the one before,
        // and each one made here given to the user the pictures are for.
        bool made = false;
        const size_t slash = name.find('/');
        if (slash == std::string::npos) {
            subfolder_ = output.OpenChild(name, true, &made);
            if (made) GiveToFileRecipient(output, name);
        } else {
            const std::string parent = name.substr(0, slash), child = name.substr(slash + 1);
            subfolderParent_ = output.OpenChild(parent, true, &made);
            if (made) GiveToFileRecipient(output, parent);
            subfolder_ = subfolderParent_.OpenChild(child, true, &made);
            if (made) GiveToFileRecipient(subfolderParent_, child);
        }
        openSubfolder_ = name;
    }
    return subfolder_;
}

}  // namespace orvella
