#pragma once
// An open folder that writes go into. A path is looked up again at every use,
// so a folder swapped for a symbolic link (or a mount) after it was judged
// would send the next write elsewhere; an open folder stays the folder that
// was judged. Every write of a scan is made relative to one of these.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace orvella {

// Why an existing folder is not written into: each is a way for writes to
// land somewhere else than the folder that was judged.
enum class TFolderRefusal {
    frSymbolicLink,
    frLinkOrMountPoint,  // Windows: a reparse point
    frOtherDrive,        // another file system is mounted on it
    frNotAFolder,
    frBehindLink,        // its path goes through a link
    frChanged,           // it was swapped while it was being checked
    frMoved,             // it was moved or replaced during the scan
};

class EFolderRefused : public Exception {
public:
    EFolderRefused(TFolderRefusal refusal, std::string folder);
    TFolderRefusal Refusal() const { return refusal_; }
    const std::string& Folder() const { return folder_; }

private:
    TFolderRefusal refusal_;
    std::string folder_;
};

class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& other) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    // Opens the folder at path, an absolute path without symbolic links (as
    // ResolveFolderPath gives it): a symbolic link or reparse point anywhere
    // on the way is refused rather than followed. Raises EOSError.
    static TFolderHandle Open(const std::string& path);

    // Opens the folder name (one part, no separator) inside this one, making
    // it when create is set and it is missing. A name that is a symbolic
    // link, not a folder, or a folder of another file system (something
    // mounted on it) is refused with EFolderRefused naming the folder: writing
    // there would write somewhere else than the folder that was judged.
    // made, when given, tells whether this call made the folder.
    TFolderHandle OpenChild(const std::string& name, bool create, bool* made = nullptr) const;

    // Whether path, looked up now without following links, is this very
    // folder (the same file on the same volume).
    bool IsFolderAt(const std::string& path) const;

    // The names this folder holds, "." and ".." left out. Raises EOSError.
    std::vector<std::string> EntryNames() const;

    bool Valid() const;
    // The path it was opened by, with a trailing separator: for messages, for
    // the file manager, and on Windows for the calls that take paths only.
    const std::string& Path() const { return path_; }
    // The system's handle: a file descriptor on POSIX, a HANDLE on Windows.
    intptr_t Native() const { return native_; }

private:
    TFolderHandle(intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}
    void Close();

    intptr_t native_ = -1;
    std::string path_;
};

// Opens folder (absolute, free of symbolic links), making the folders of it
// that are missing, but only after refused(existing) has judged the part that
// exists already and the open folder has been checked to be the one judged:
// a folder swapped in between is refused, never written into. Answers the
// open folder; on a refusal by the judge sets onRefused and answers an
// invalid handle. Raises EOSError when the folder cannot be opened or made.
// The folders it makes are given to the user the pictures are for
// (platform/FileRecipient.h).
TFolderHandle OpenJudgedFolder(const std::string& folder, const std::function<bool(const std::string&)>& refused,
                               bool& onRefused);

// Whether a process with this id runs now (a process whose state cannot be
// asked counts as running).
bool ProcessIsRunning(uint64_t processId);

}  // namespace orvella
