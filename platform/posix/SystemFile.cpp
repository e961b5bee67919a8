#include "base/SystemFile.h"

#include <cerrno>
#include <cstdio>

namespace orvella {

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    return std::fopen(fileName.c_str(), access == TFileAccess::faCreate ? "w+b" : "rb");
}

int64_t FileTell(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

bool FileSeek(std::FILE* file, int64_t offset, int whence) {
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

void ClearFileError() { errno = 0; }

int LastFileError() { return errno != 0 ? errno : EIO; }

bool IsNotFoundError(int error) { return error == ENOENT; }

int NotFoundError() { return ENOENT; }

int ReplaceFileUtf8(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFileUtf8(const std::string& fileName) { return std::remove(fileName.c_str()) == 0 ? 0 : errno; }

}  // namespace orvella
