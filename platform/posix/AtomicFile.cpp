#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/Exceptions.h"

namespace orvella {

std::string TemporaryNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(getpid()) + ".part";
}

namespace {

// A folder to write in: an open one and names relative to it, or the
// current folder and names that are paths. shown is put before a name in
// messages.
struct TPlace {
    int Folder;
    std::string Shown;
};

TPlace PlaceOf(const TFolderHandle& folder) { return {static_cast<int>(folder.Native()), folder.Path()}; }

// A temporary file of our own: a name that is taken, whoever took it, is
// left alone and the next one tried.
int CreateTemporary(const TPlace& place, const std::string& name, std::string& temporary) {
    const std::string first = TemporaryNameFor(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = attempt == 0 ? first : first + "." + std::to_string(attempt);
        const int fd =
            openat(place.Folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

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

[[noreturn]] void Fail(int error, const TPlace& place, const std::string& temporary, const std::string& name) {
    unlinkat(place.Folder, temporary.c_str(), 0);  // ours: made with O_EXCL above
    throw EOSError(error, "Cannot write \"" + place.Shown + name + "\"");
}

// The file system has no such operation (or none for this kind of file).
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

bool RenameNoReplace(const TPlace& place, const std::string& temporary, const std::string& name) {
    if (renameat2(place.Folder, temporary.c_str(), place.Folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw EOSError(errno, "Cannot rename \"" + place.Shown + temporary + "\"");
}

bool LinkThenUnlink(const TPlace& place, const std::string& temporary, const std::string& name) {
    if (linkat(place.Folder, temporary.c_str(), place.Folder, name.c_str(), 0) != 0) {
        if (errno == EEXIST) return false;
        throw EOSError(errno, "Cannot link \"" + place.Shown + name + "\"");
    }
    unlinkat(place.Folder, temporary.c_str(), 0);
    return true;
}

// For file systems with neither of the above: once the exclusive create has
// made the name ours, renaming over it replaces nobody's file.
bool ReserveThenRename(const TPlace& place, const std::string& temporary, const std::string& name) {
    const int fd = openat(place.Folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw EOSError(errno, "Cannot create \"" + place.Shown + name + "\"");
    }
    close(fd);
    if (renameat(place.Folder, temporary.c_str(), place.Folder, name.c_str()) != 0) {
        const int error = errno;
        unlinkat(place.Folder, name.c_str(), 0);  // the empty file made just above
        throw EOSError(error, "Cannot rename \"" + place.Shown + temporary + "\"");
    }
    return true;
}

bool Name(const TPlace& place, const std::string& temporary, const std::string& name, TNoReplaceMethod method) {
    switch (method) {
        case TNoReplaceMethod::nrRename: return RenameNoReplace(place, temporary, name);
        case TNoReplaceMethod::nrLink: return LinkThenUnlink(place, temporary, name);
        case TNoReplaceMethod::nrReserve: return ReserveThenRename(place, temporary, name);
    }
    return false;
}

bool WriteNew(const TPlace& place, const std::string& name, const uint8_t* data, size_t size) {
    struct stat existing {};
    // Spares writing the bytes; the naming below decides.
    if (fstatat(place.Folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return false;
    std::string temporary;
    const int fd = CreateTemporary(place, name, temporary);
    if (fd < 0) throw EOSError(errno, "Cannot create a temporary file for \"" + place.Shown + name + "\"");
    if (!WriteAll(fd, data, size)) {
        const int error = errno;
        close(fd);
        Fail(error, place, temporary, name);
    }
    // Sends the picture on its way to the disk now, while the scan goes on,
    // so the flush before the final report has little left to wait for. Its
    // failure shows there, in the flush.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (close(fd) != 0) Fail(errno, place, temporary, name);

    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        try {
            if (Name(place, temporary, name, method)) return true;
            unlinkat(place.Folder, temporary.c_str(), 0);
            return false;
        } catch (const EOSError& e) {
            if (!Unsupported(e.ErrorCode()) || method == TNoReplaceMethod::nrReserve)
                Fail(e.ErrorCode(), place, temporary, name);
        }
    }
    return false;
}

void CheckCreate(const TPlace& place, const std::string& probe, const std::string& shownFolder) {
    std::string temporary;
    const int fd = CreateTemporary(place, probe, temporary);
    if (fd < 0) throw EOSError(errno, "Cannot create a file in \"" + shownFolder + "\"");
    close(fd);
    unlinkat(place.Folder, temporary.c_str(), 0);
}

}  // namespace

bool NameWithoutReplacing(const TFolderHandle& folder, const std::string& temporary, const std::string& name,
                          TNoReplaceMethod method) {
    return Name(PlaceOf(folder), temporary, name, method);
}

bool WriteNewFileAtomically(const TFolderHandle& folder, const std::string& name, const uint8_t* data, size_t size) {
    if (name.empty() || name.find('/') != std::string::npos)
        throw EOSError(EINVAL, "Cannot write \"" + folder.Path() + name + "\"");
    return WriteNew(PlaceOf(folder), name, data, size);
}

bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    return WriteNew({AT_FDCWD, std::string()}, path, data, size);
}

void CheckFileCanBeCreated(const TFolderHandle& folder) { CheckCreate(PlaceOf(folder), "write-test", folder.Path()); }

void CheckFileCanBeCreated(const std::string& folder) {
    const std::string probe = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "write-test";
    CheckCreate({AT_FDCWD, std::string()}, probe, folder);
}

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
    if (syncfs(static_cast<int>(folder.Native())) != 0) {
        std::string shown = folder.Path();
        if (shown.size() > 1) shown.pop_back();  // the folder, as the user named it
        throw EOSError(errno, "Cannot write \"" + shown + "\" to its disk");
    }
}

}  // namespace orvella
