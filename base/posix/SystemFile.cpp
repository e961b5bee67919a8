/*
 * POSIX file access over stdio: names pass as UTF-8 bytes unchanged, offsets go through ftello and
 * fseeko, and errors come from errno.
 */
#include "base/SystemFile.h"

#include <cerrno>

namespace orvella {

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    return std::fopen(fileName.c_str(), access == TFileAccess::faCreate ? "w+b" : "rb");
}

int64_t FileTell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

bool FileSeek(std::FILE* file, int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

void ClearFileError() { errno = 0; }

// A failure that left errno at zero still reports EIO.
int LastFileError() { return errno != 0 ? errno : EIO; }

bool IsNotFoundError(int error) { return error == ENOENT; }

int NotFoundError() { return ENOENT; }

}  // namespace orvella
