#include "platform/FolderHandle.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/Exceptions.h"
#include "base/SystemFile.h"

namespace orvella {

namespace fs = std::filesystem;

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
        throw Exception("The folder \"" + existingText + "\" was changed while it was being checked");
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) opened = opened.OpenChild(*part, true);
    return opened;
}

}  // namespace orvella
