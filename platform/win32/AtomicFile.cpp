#include "platform/AtomicFile.h"

#include <windows.h>

#include "base/Exceptions.h"
#include "platform/win32/WideText.h"

namespace orvella {

std::string TemporaryNameFor(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + ".part";
}

namespace {

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A temporary file of our own: a name that is taken, whoever took it, is
// left alone and the next one tried.
HANDLE CreateTemporary(const std::string& path, std::string& temporary) {
    const std::string first = TemporaryNameFor(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = attempt == 0 ? first : first + "." + std::to_string(attempt);
        const HANDLE file = CreateFileW(WideFromUtf8(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || !NameTaken(GetLastError())) return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, data, piece, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

int LastError() { return static_cast<int>(GetLastError()); }

[[noreturn]] void Fail(int error, const std::string& temporary, const std::string& path) {
    DeleteFileW(WideFromUtf8(temporary).c_str());  // ours: made with CREATE_NEW above
    throw EOSError(error, "Cannot write \"" + path + "\"");
}

// The file system has no such operation.
bool Unsupported(int error) {
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

bool RenameNoReplace(const std::string& temporary, const std::string& path) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
    if (MoveFileExW(WideFromUtf8(temporary).c_str(), WideFromUtf8(path).c_str(), 0)) return true;
    if (NameTaken(GetLastError())) return false;
    throw EOSError(LastError(), "Cannot rename \"" + temporary + "\"");
}

bool LinkThenUnlink(const std::string& temporary, const std::string& path) {
    if (!CreateHardLinkW(WideFromUtf8(path).c_str(), WideFromUtf8(temporary).c_str(), nullptr)) {
        if (NameTaken(GetLastError())) return false;
        throw EOSError(LastError(), "Cannot link \"" + path + "\"");
    }
    DeleteFileW(WideFromUtf8(temporary).c_str());
    return true;
}

// Once the exclusive create has made the name ours, moving over it replaces
// nobody's file.
bool ReserveThenRename(const std::string& temporary, const std::string& path) {
    const HANDLE reserved = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reserved == INVALID_HANDLE_VALUE) {
        if (NameTaken(GetLastError())) return false;
        throw EOSError(LastError(), "Cannot create \"" + path + "\"");
    }
    CloseHandle(reserved);
    if (!MoveFileExW(WideFromUtf8(temporary).c_str(), WideFromUtf8(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const int error = LastError();
        DeleteFileW(WideFromUtf8(path).c_str());  // the empty file made just above
        throw EOSError(error, "Cannot rename \"" + temporary + "\"");
    }
    return true;
}


bool NameByPath(const std::string& temporary, const std::string& path, TNoReplaceMethod method) {
    switch (method) {
        case TNoReplaceMethod::nrRename: return RenameNoReplace(temporary, path);
        case TNoReplaceMethod::nrLink: return LinkThenUnlink(temporary, path);
        case TNoReplaceMethod::nrReserve: return ReserveThenRename(temporary, path);
    }
    return false;
}

// Before each create or rename by path: the path must still lead to the
// open folder, or the file would land wherever it leads now.
void CheckFolderStays(const TFolderHandle* folder) {
    if (folder != nullptr && !folder->IsFolderAt(folder->Path()))
        throw EFolderRefused(TFolderRefusal::frMoved, folder->Path());
}

bool WriteNew(const TFolderHandle* folder, const std::string& path, const uint8_t* data, size_t size) {
    if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;  // the naming decides
    CheckFolderStays(folder);
    std::string temporary;
    const HANDLE file = CreateTemporary(path, temporary);
    if (file == INVALID_HANDLE_VALUE) throw EOSError(LastError(), "Cannot create a temporary file for \"" + path + "\"");
    // Windows has no way to start a file's write-back and wait for it later,
    // nor one to flush a whole file system without administrator rights. So
    // each picture goes to the disk before it gets its name: a picture that
    // carries its number is complete on the disk, whoever runs the program.
    if (!WriteAll(file, data, size) || !FlushFileBuffers(file)) {
        const int error = LastError();
        CloseHandle(file);
        Fail(error, temporary, path);
    }
    if (!CloseHandle(file)) Fail(LastError(), temporary, path);
    try {
        CheckFolderStays(folder);
    } catch (const Exception&) {
        DeleteFileW(WideFromUtf8(temporary).c_str());
        throw;
    }

    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        try {
            if (NameByPath(temporary, path, method)) return true;
            DeleteFileW(WideFromUtf8(temporary).c_str());
            return false;
        } catch (const EOSError& e) {
            if (!Unsupported(e.ErrorCode()) || method == TNoReplaceMethod::nrReserve) Fail(e.ErrorCode(), temporary, path);
        }
    }
    return false;
}

}  // namespace

bool NameWithoutReplacing(const TFolderHandle& folder, const std::string& temporary, const std::string& name,
                          TNoReplaceMethod method) {
    CheckFolderStays(&folder);
    return NameByPath(folder.Path() + temporary, folder.Path() + name, method);
}

bool WriteNewFileAtomically(const TFolderHandle& folder, const std::string& name, const uint8_t* data, size_t size) {
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos)
        throw EOSError(ERROR_INVALID_NAME, "Cannot write \"" + folder.Path() + name + "\"");
    return WriteNew(&folder, folder.Path() + name, data, size);
}

bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    return WriteNew(nullptr, path, data, size);
}

void CheckFileCanBeCreated(const TFolderHandle& folder) {
    CheckFolderStays(&folder);
    CheckFileCanBeCreated(folder.Path());
}

int RemoveStaleTemporaryFiles(const TFolderHandle& folder) {
    int removed = 0;
    for (const std::string& name : folder.EntryNames()) {
        const auto owner = TemporaryFileOwner(name);
        if (!owner || ProcessIsRunning(*owner)) continue;
        CheckFolderStays(&folder);
        const std::wstring path = WideFromUtf8(folder.Path() + name);
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        if (DeleteFileW(path.c_str())) ++removed;
    }
    return removed;
}

void CheckFileCanBeCreated(const std::string& folder) {
    const bool hasSeparator = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    const std::string probe = folder + (hasSeparator ? "" : "\\") + "write-test";
    std::string temporary;
    const HANDLE file = CreateTemporary(probe, temporary);
    if (file == INVALID_HANDLE_VALUE) throw EOSError(LastError(), "Cannot create a file in \"" + folder + "\"");
    CloseHandle(file);
    DeleteFileW(WideFromUtf8(temporary).c_str());
}

void FlushFileSystem(const TFolderHandle& opened) {
    const std::string folder = opened.Path();
    // Every picture was flushed before it got its name. What the volume may
    // still hold back are the names themselves; flushing the whole volume
    // needs administrator rights, so it is done where the program has them
    // and left to the file system's journal where it has not.
    const std::wstring wideFolder = WideFromUtf8(folder);
    wchar_t volumePath[MAX_PATH + 1] = {};
    if (GetFileAttributesW(wideFolder.c_str()) == INVALID_FILE_ATTRIBUTES ||
        !GetVolumePathNameW(wideFolder.c_str(), volumePath, MAX_PATH))
        throw EOSError(LastError(), "Cannot open \"" + folder + "\"");
    std::wstring volume = volumePath;
    if (volume.size() != 3 || volume[1] != L':') return;  // a mounted folder or a share: nothing to open as a volume
    const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
    const HANDLE handle = CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    const bool flushed = FlushFileBuffers(handle);
    const int error = LastError();
    CloseHandle(handle);
    if (!flushed && error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_FUNCTION)
        throw EOSError(error, "Cannot write \"" + folder + "\" to its disk");
}

}  // namespace orvella
