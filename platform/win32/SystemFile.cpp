#include "base/SystemFile.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/WideText.h"

namespace orvella {

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    return _wfopen(WideFromUtf8(fileName).c_str(), access == TFileAccess::faCreate ? L"w+b" : L"rb");
}

int64_t FileTell(std::FILE* file) { return _ftelli64(file); }

bool FileSeek(std::FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence) == 0; }

void ClearFileError() {
    errno = 0;
    _doserrno = 0;
}

// The C runtime keeps the system's error of its last failed call in
// _doserrno; a failure it found by itself carries only errno.
int LastFileError() {
    if (_doserrno != 0) return static_cast<int>(_doserrno);
    if (errno == ENOSPC) return ERROR_DISK_FULL;
    if (errno == ENOENT) return ERROR_FILE_NOT_FOUND;
    return ERROR_WRITE_FAULT;
}

bool IsNotFoundError(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

int NotFoundError() { return ERROR_FILE_NOT_FOUND; }

int ReplaceFileUtf8(const std::string& from, const std::string& to) {
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return static_cast<int>(GetLastError());
}

int RemoveFileUtf8(const std::string& fileName) {
    return DeleteFileW(WideFromUtf8(fileName).c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace orvella
