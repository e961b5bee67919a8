// The C runtime's own file calls: wide names and 64-bit offsets. No system
// header here; the runtime keeps the system's error of its last failed call
// in _doserrno.
#include "base/SystemFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/UnicodeText.h"

namespace orvella {

namespace {

// Two of the system's error numbers, for failures the runtime found itself.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorWriteFault = 29;
constexpr int kErrorDiskFull = 112;

std::wstring WideName(const std::string& utf8) {
    const std::string bytes = Utf8ToUtf16(utf8, false);
    std::wstring wide(bytes.size() / 2, L'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

}  // namespace

std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access) {
    return _wfopen(WideName(fileName).c_str(), access == TFileAccess::faCreate ? L"w+b" : L"rb");
}

int64_t FileTell(std::FILE* file) { return _ftelli64(file); }

bool FileSeek(std::FILE* file, int64_t offset, int whence) { return _fseeki64(file, offset, whence) == 0; }

void ClearFileError() {
    errno = 0;
    _doserrno = 0;
}

int LastFileError() {
    if (_doserrno != 0) return static_cast<int>(_doserrno);
    if (errno == ENOSPC) return kErrorDiskFull;
    if (errno == ENOENT) return kErrorFileNotFound;
    return kErrorWriteFault;
}

bool IsNotFoundError(int error) { return error == kErrorFileNotFound || error == kErrorPathNotFound; }

int NotFoundError() { return kErrorFileNotFound; }

}  // namespace orvella
