#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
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

// A temporary file of our own: a name that is taken, whoever took it, is
// left alone and the next one tried.
int CreateTemporary(const std::string& path, std::string& temporary) {
    const std::string first = TemporaryNameFor(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = attempt == 0 ? first : first + "." + std::to_string(attempt);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

[[noreturn]] void Fail(int error, const std::string& temporary, const std::string& path) {
    unlink(temporary.c_str());  // ours: made with O_EXCL above
    throw EOSError(error, "Cannot write \"" + path + "\"");
}

// The file system has no such operation (or none for this kind of file).
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM; }

bool RenameNoReplace(const std::string& temporary, const std::string& path) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    throw EOSError(errno, "Cannot rename \"" + temporary + "\"");
}

bool LinkThenUnlink(const std::string& temporary, const std::string& path) {
    if (link(temporary.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw EOSError(errno, "Cannot link \"" + path + "\"");
    }
    unlink(temporary.c_str());
    return true;
}

// For file systems with neither of the above: once the exclusive create has
// made the name ours, renaming over it replaces nobody's file.
bool ReserveThenRename(const std::string& temporary, const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw EOSError(errno, "Cannot create \"" + path + "\"");
    }
    close(fd);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(path.c_str());  // the empty file made just above
        throw EOSError(error, "Cannot rename \"" + temporary + "\"");
    }
    return true;
}

}  // namespace

bool NameWithoutReplacing(const std::string& temporary, const std::string& path, TNoReplaceMethod method) {
    switch (method) {
        case TNoReplaceMethod::nrRename: return RenameNoReplace(temporary, path);
        case TNoReplaceMethod::nrLink: return LinkThenUnlink(temporary, path);
        case TNoReplaceMethod::nrReserve: return ReserveThenRename(temporary, path);
    }
    return false;
}

bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    if (access(path.c_str(), F_OK) == 0) return false;  // spares writing the bytes; the naming below decides
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) throw EOSError(errno, "Cannot create a temporary file for \"" + path + "\"");
    if (!WriteAll(fd, data, size)) {
        const int error = errno;
        close(fd);
        Fail(error, temporary, path);
    }
    // Sends the picture on its way to the disk now, while the scan goes on,
    // so the flush before the final report has little left to wait for. Its
    // failure shows there, in the flush.
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (close(fd) != 0) Fail(errno, temporary, path);

    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        try {
            if (NameWithoutReplacing(temporary, path, method)) return true;
            unlink(temporary.c_str());
            return false;
        } catch (const EOSError& e) {
            if (!Unsupported(e.ErrorCode()) || method == TNoReplaceMethod::nrReserve) Fail(e.ErrorCode(), temporary, path);
        }
    }
    return false;
}

void CheckFileCanBeCreated(const std::string& folder) {
    const std::string probe = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + "write-test";
    std::string temporary;
    const int fd = CreateTemporary(probe, temporary);
    if (fd < 0) throw EOSError(errno, "Cannot create a file in \"" + folder + "\"");
    close(fd);
    unlink(temporary.c_str());
}

void FlushFileSystem(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw EOSError(errno, "Cannot open \"" + folder + "\"");
    const int result = syncfs(fd);
    const int error = errno;
    close(fd);
    if (result != 0) throw EOSError(error, "Cannot write \"" + folder + "\" to its disk");
}

}  // namespace orvella
