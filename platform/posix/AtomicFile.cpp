/*
 * Creates files on POSIX without ever replacing a name that already exists. Each file system call
 * goes through TFolderCalls, relative to an open folder's descriptor or to the current folder, and
 * the shared atomic routines (WriteNew, CheckCreate) drive those calls. A new file is opened
 * exclusively with O_EXCL and O_NOFOLLOW, written, and then given its final name by one of three
 * no-replace methods. Temporaries carry this process's id in their names, so
 * RemoveStaleTemporaryFiles can later delete the ones left by runs that no longer exist.
 * FlushFileSystem pushes the folder's whole file system to disk.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Exceptions.h"
#include "platform/AtomicWrite.h"

namespace orvella {

// For "/media/x/12.jpg" in process 4321 this gives "/media/x/.12.jpg.4321.part"; a path without a
// slash gives ".12.jpg.4321.part", beside it in the current folder. TemporaryFileOwner reads the
// pid back out of exactly this form.
std::string TemporaryNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(getpid()) + ".part";
}

namespace {

// O_EXCL fails with EEXIST whenever the name exists, even as a symbolic link, so an existing file
// is never opened or truncated; the 0666 mode is narrowed by the umask.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// write may take fewer bytes than asked, so the loop goes on until all are written; EINTR is
// retried, and any other failure returns false with errno left for the caller. A size of zero
// succeeds at once.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Every call relative to an open folder (or, without one, to the current
// folder with names that are paths): what the folder's path leads to later
// does not matter.
class TFolderCalls : public atomic::TFileCalls {
public:
    // The descriptor is borrowed and nothing here closes it. AT_FDCWD with an empty shown text
    // makes every name a path resolved from the current folder.
    TFolderCalls(int folder, std::string shown) : folder_(folder), shown_(std::move(shown)) {}
    explicit TFolderCalls(const TFolderHandle& folder)
        : TFolderCalls(static_cast<int>(folder.Native()), folder.Path()) {}

    // Gives the full path for error messages; shown_ is the folder's path as TFolderHandle gives
    // it.
    std::string Shown(const std::string& name) const override { return shown_ + name; }

    // AT_SYMLINK_NOFOLLOW makes a dangling symbolic link count as an existing name too.
    bool Exists(const std::string& name) override {
        struct stat existing {};
        return fstatat(folder_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // errno is copied even on success, where it means nothing; on failure file holds -1.
    bool CreateNew(const std::string& name, atomic::TOpenFile& file, int& error) override {
        const int fd = openat(folder_, name.c_str(), kNewFileFlags, 0666);
        error = errno;
        file = fd;
        return fd >= 0;
    }

    bool NameTaken(int error) const override { return error == EEXIST; }

    // Answers 0 or an errno. On a failed write the write's errno is taken before close can
    // overwrite it.
    int WriteAndClose(atomic::TOpenFile file, const uint8_t* data, size_t size) override {
        const int fd = static_cast<int>(file);
        if (!WriteAll(fd, data, size)) {
            const int error = errno;
            close(fd);
            return error;
        }
        // Sends the file on its way to the disk now, while the scan goes on,
        // so the flush before the final report has little left to wait for.
        // Its failure shows there, in the flush.
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        // A failure that only close reports is returned like a write failure.
        return close(fd) == 0 ? 0 : errno;
    }

    void Close(atomic::TOpenFile file) override { close(static_cast<int>(file)); }

    // A failed unlink is ignored.
    void Remove(const std::string& name) override { unlinkat(folder_, name.c_str(), 0); }

    // An enum value outside the three cases answers false.
    bool Name(const std::string& temporary, const std::string& name, TNoReplaceMethod method) override {
        switch (method) {
            case TNoReplaceMethod::nrRename: return RenameNoReplace(temporary, name);
            case TNoReplaceMethod::nrLink: return LinkThenUnlink(temporary, name);
            case TNoReplaceMethod::nrReserve: return ReserveThenRename(temporary, name);
        }
        return false;
    }

    // The file system has no such operation (or none for this kind of file).
    bool Unsupported(int error) const override {
        return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
    }

private:
    // RENAME_NOREPLACE fails with EEXIST when the name is taken, which answers false; every other
    // failure, including one that Unsupported would accept, is thrown with its errno.
    bool RenameNoReplace(const std::string& temporary, const std::string& name) {
        if (renameat2(folder_, temporary.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) return false;
        throw EOSError(errno, "Cannot rename \"" + Shown(temporary) + "\"");
    }

    // After linkat both names lead to the same file, and removing the temporary completes the
    // move. If that removal fails, the .part name stays behind for RemoveStaleTemporaryFiles to
    // clear once this process is gone.
    bool LinkThenUnlink(const std::string& temporary, const std::string& name) {
        if (linkat(folder_, temporary.c_str(), folder_, name.c_str(), 0) != 0) {
            if (errno == EEXIST) return false;
            throw EOSError(errno, "Cannot link \"" + Shown(name) + "\"");
        }
        Remove(temporary);
        return true;
    }

    // Once the exclusive create has made the name ours, renaming over it
    // replaces nobody's file.
    bool ReserveThenRename(const std::string& temporary, const std::string& name) {
        // Until the rename below runs, the final name holds an empty file.
        const int fd = openat(folder_, name.c_str(), kNewFileFlags, 0666);
        if (fd < 0) {
            if (errno == EEXIST) return false;
            throw EOSError(errno, "Cannot create \"" + Shown(name) + "\"");
        }
        close(fd);
        if (renameat(folder_, temporary.c_str(), folder_, name.c_str()) != 0) {
            const int error = errno;
            Remove(name);  // the empty file made just above
            throw EOSError(error, "Cannot rename \"" + Shown(temporary) + "\"");
        }
        return true;
    }

    int folder_;
    std::string shown_;
};

}  // namespace

// A TFolderCalls is made for this one call and dropped with it.
bool NameWithoutReplacing(const TFolderHandle& folder, const std::string& temporary, const std::string& name,
                          TNoReplaceMethod method) {
    TFolderCalls calls(folder);
    return calls.Name(temporary, name, method);
}

bool WriteNewFileAtomically(const TFolderHandle& folder, const std::string& name, const uint8_t* data, size_t size) {
    // A single name component keeps openat inside the folder; an empty name or one with '/' is
    // refused with EINVAL before anything is touched.
    if (name.empty() || name.find('/') != std::string::npos)
        throw EOSError(EINVAL, "Cannot write \"" + folder.Path() + name + "\"");
    TFolderCalls calls(folder);
    return atomic::WriteNew(calls, name, data, size);
}

bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    // Absolute paths, and relative ones resolved from the current folder, as open would resolve
    // them.
    TFolderCalls calls(AT_FDCWD, std::string());
    return atomic::WriteNew(calls, path, data, size);
}

// The caller owns the returned FILE*, and fclose also closes the descriptor. If fdopen fails, the
// descriptor is closed here so it does not leak.
std::FILE* CreateNewFileIn(const TFolderHandle& folder, const std::string& name) {
    const std::string shown = folder.Path() + name;
    if (name.empty() || name.find('/') != std::string::npos) throw EOSError(EINVAL, "Cannot create \"" + shown + "\"");
    const int fd = openat(static_cast<int>(folder.Native()), name.c_str(), kNewFileFlags, 0666);
    if (fd < 0) throw EOSError(errno, "Cannot create \"" + shown + "\"");
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        throw EOSError(error, "Cannot create \"" + shown + "\"");
    }
    return file;
}

void CheckFileCanBeCreated(const TFolderHandle& folder) {
    TFolderCalls calls(folder);
    // Its temporary is named ".write-test.<pid>.part", a form that TemporaryFileOwner accepts, so
    // a probe left by a killed run is removed later.
    atomic::CheckCreate(calls, "write-test", folder.Path());
}

void CheckFileCanBeCreated(const std::string& folder) {
    // "/mnt/out" and "/mnt/out/" both give "/mnt/out/write-test"; an empty folder gives
    // "write-test" in the current folder.
    const std::string probe = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "write-test";
    TFolderCalls calls(AT_FDCWD, std::string());
    atomic::CheckCreate(calls, probe, folder);
}

// Only names of this program's temporary form whose process is no longer running are touched, and
// of those only regular files, never links or folders, are unlinked. The count covers successful
// unlinks alone.
int RemoveStaleTemporaryFiles(const TFolderHandle& folder) {
    const int fd = static_cast<int>(folder.Native());
    int removed = 0;
    for (const std::string& name : folder.EntryNames()) {
        const auto owner = TemporaryFileOwner(name);
        if (!owner || ProcessIsRunning(*owner)) continue;
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(fd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

void FlushFileSystem(const TFolderHandle& folder) {
    // syncfs flushes the whole file system that holds the folder, not just the files written here.
    if (syncfs(static_cast<int>(folder.Native())) != 0) {
        std::string shown = folder.Path();
        if (shown.size() > 1) shown.pop_back();  // the folder, as the user named it
        throw EOSError(errno, "Cannot write \"" + shown + "\" to its disk");
    }
}

}  // namespace orvella
