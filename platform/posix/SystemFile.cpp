#include "base/SystemFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orvella {

namespace {

// A stdio stream over a descriptor; closes the descriptor when that fails.
std::FILE* StreamOf(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, mode);
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    return std::fopen(fileName.c_str(), access == TFileAccess::faCreate ? "w+b" : "rb");
}

std::FILE* OpenRegularFileUtf8(const std::string& fileName) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : NotRegularFileError();
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return StreamOf(fd, "rb");
}

std::FILE* CreateNewFileUtf8(const std::string& fileName) {
    return StreamOf(open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666), "w+b");
}

int64_t FileTell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

bool FileSeek(std::FILE* file, int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

void ClearFileError() { errno = 0; }

int LastFileError() { return errno != 0 ? errno : EIO; }

bool IsNotFoundError(int error) { return error == ENOENT; }

int NotFoundError() { return ENOENT; }

bool IsAlreadyExistsError(int error) { return error == EEXIST; }

// No errno says "not a regular file"; ENODEV ("No such device") comes
// closest for the devices and FIFOs this refuses.
int NotRegularFileError() { return ENODEV; }

int FileTooLargeError() { return EFBIG; }

int ReplaceFileUtf8(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFileUtf8(const std::string& fileName) { return unlink(fileName.c_str()) == 0 ? 0 : errno; }

}  // namespace orvella
