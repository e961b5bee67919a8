#include "platform/FolderHandle.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/FileRecipient.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

// The English sentence for logs and for callers that show what() as it is;
// the front ends word the refusal themselves.
std::string RefusalText(TFolderRefusal refusal, const std::string& folder) {
    const std::string shown = "The folder \"" + folder + "\" ";
    const std::string nothing = "; no picture is written there";
    switch (refusal) {
        case TFolderRefusal::frSymbolicLink: return shown + "is a symbolic link" + nothing;
        case TFolderRefusal::frLinkOrMountPoint: return shown + "is a link or a mount point" + nothing;
        case TFolderRefusal::frOtherDrive: return shown + "is on another drive than the output folder" + nothing;
        case TFolderRefusal::frNotAFolder: return shown + "is not a folder" + nothing;
        case TFolderRefusal::frBehindLink: return shown + "cannot be reached without following a link";
        case TFolderRefusal::frChanged: return shown + "was changed while it was being checked";
        case TFolderRefusal::frMoved: return shown + "was moved or replaced during the scan" + nothing;
    }
    return shown + "is refused";
}

}  // namespace

EFolderRefused::EFolderRefused(TFolderRefusal refusal, std::string folder)
    : Exception(RefusalText(refusal, folder)), refusal_(refusal), folder_(std::move(folder)) {}

TFolderHandle::~TFolderHandle() { Close(); }

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept : native_(other.native_), path_(std::move(other.path_)) {
    other.native_ = -1;
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
    if (this != &other) {
        Close();
        native_ = other.native_;
        path_ = std::move(other.path_);
        other.native_ = -1;
    }
    return *this;
}

bool TFolderHandle::Valid() const { return native_ != -1; }

TFolderHandle OpenJudgedFolder(const std::string& folder, const std::function<bool(const std::string&)>& refused,
                               bool& onRefused) {
    onRefused = false;
    // The part that exists is opened and judged; the rest is made below it,
    // relative to the open folder, so nothing is made before the judge has
    // spoken and nothing is made through a link swapped in meanwhile.
    fs::path existing = PathFromUtf8(folder);
    if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
    std::vector<std::string> missing;
    std::error_code ec;
    while (fs::symlink_status(existing, ec).type() == fs::file_type::not_found && existing.has_relative_path()) {
        missing.push_back(Utf8FromPath(existing.filename()));
        existing = existing.parent_path();
    }
    const std::string existingText = Utf8FromPath(existing);
    TFolderHandle opened = TFolderHandle::Open(existingText);
    if (refused(existingText)) {
        onRefused = true;
        return TFolderHandle();
    }
    // The judge looked the path up again: it must still lead to the folder
    // that is open, or what was judged is not what would be written.
    if (!opened.IsFolderAt(existingText))
        throw EFolderRefused(TFolderRefusal::frChanged, existingText);
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) {
        bool made = false;
        TFolderHandle child = opened.OpenChild(*part, true, &made);
        if (made) GiveToFileRecipient(opened, *part);
        opened = std::move(child);
    }
    return opened;
}

}  // namespace orvella
