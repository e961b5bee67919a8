/*
 * Opens, creates, replaces and removes files named in UTF-8 through the wide-character Win32 and C
 * runtime calls, and answers Win32 error codes throughout. Failures this code detects itself go
 * through Failed into _doserrno, so LastFileError finds them the same way as failures the runtime
 * reports. Calling ClearFileError before an operation makes LastFileError's answer belong to that
 * operation.
 */
#include "base/SystemFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/WideText.h"

namespace orvella {

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    // faCreate opens with "w+b", which empties an existing file; any other access opens for binary
    // reading only.
    return _wfopen(WideFromUtf8(fileName).c_str(), access == TFileAccess::faCreate ? L"w+b" : L"rb");
}

namespace {

// Keeps error where LastFileError() finds it.
std::FILE* Failed(DWORD error) {
    _doserrno = static_cast<unsigned long>(error);
    return nullptr;
}

}  // namespace

std::FILE* OpenRegularFileUtf8(const std::string& fileName) {
    std::FILE* file = OpenFileUtf8(fileName, TFileAccess::faRead);
    if (file == nullptr) return nullptr;
    struct _stat64 info {};
    // The test runs on the handle already open, so it checks the file actually being read; a
    // folder or device is closed and reported as NotRegularFileError.
    if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        std::fclose(file);
        return Failed(static_cast<DWORD>(NotRegularFileError()));
    }
    return file;
}

// FILE_FLAG_OPEN_REPARSE_POINT: a link of that name is the name's owner,
// never a way to its target; CREATE_NEW then refuses it like any file.
std::FILE* CreateNewFileUtf8(const std::string& fileName) {
    const HANDLE handle = CreateFileW(WideFromUtf8(fileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    // On success the descriptor owns the handle; on failure the handle is still ours and is closed
    // directly.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return Failed(ERROR_TOO_MANY_OPEN_FILES);
    }
    std::FILE* file = _fdopen(fd, "w+b");
    if (file == nullptr) {
        // Closing the descriptor also closes the handle it owns.
        _close(fd);
        return Failed(ERROR_TOO_MANY_OPEN_FILES);
    }
    return file;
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
    // A system code wins; otherwise errno is mapped, so ENOSPC gives ERROR_DISK_FULL and an
    // unrecognised errno falls back to ERROR_WRITE_FAULT.
    if (_doserrno != 0) return static_cast<int>(_doserrno);
    if (errno == ENOSPC) return ERROR_DISK_FULL;
    if (errno == ENOENT) return ERROR_FILE_NOT_FOUND;
    return ERROR_WRITE_FAULT;
}

bool IsNotFoundError(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

int NotFoundError() { return ERROR_FILE_NOT_FOUND; }

bool IsAlreadyExistsError(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

int NotRegularFileError() { return ERROR_BAD_FILE_TYPE; }

int FileTooLargeError() { return ERROR_FILE_TOO_LARGE; }

int ReplaceFileUtf8(const std::string& from, const std::string& to) {
    // Write-through makes the call return only once the move has reached the disk; the answer is 0
    // on success, otherwise the system's error.
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return static_cast<int>(GetLastError());
}

int RemoveFileUtf8(const std::string& fileName) {
    return DeleteFileW(WideFromUtf8(fileName).c_str()) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace orvella
