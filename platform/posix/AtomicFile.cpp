#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/Exceptions.h"

namespace orvella {

std::string TemporaryNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".part";
}

namespace {

int CreateTemporary(const std::string& temporary) {
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left over from a run that was killed mid-write; it never held a finished picture.
        unlink(temporary.c_str());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    return fd;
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

[[noreturn]] void Fail(const std::string& temporary, const std::string& path, int fd) {
    const int error = errno;
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    throw EOSError(error, "Cannot write \"" + path + "\"");
}

}  // namespace

void WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    const std::string temporary = TemporaryNameFor(path);
    const int fd = CreateTemporary(temporary);
    if (fd < 0) throw EOSError(errno, "Cannot create \"" + temporary + "\"");
    if (!WriteAll(fd, data, size)) Fail(temporary, path, fd);
    if (close(fd) != 0) Fail(temporary, path, -1);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) Fail(temporary, path, -1);
}

}  // namespace orvella
