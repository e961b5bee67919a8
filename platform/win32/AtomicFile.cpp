#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "base/Exceptions.h"
#include "platform/AtomicWrite.h"
#include "platform/win32/WideText.h"

namespace orvella {

std::string TemporaryNameFor(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + ".part";
}

namespace {

int LastError() { return static_cast<int>(GetLastError()); }

bool IsNameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

HANDLE CreateNewFile(const std::string& path) {
    return CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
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

// Before each create or rename by path: the path must still lead to the
// open folder, or the file would land wherever it leads now.
void CheckFolderStays(const TFolderHandle* folder) {
    if (folder != nullptr && !folder->IsFolderAt(folder->Path()))
        throw EFolderRefused(TFolderRefusal::frMoved, folder->Path());
}

// Windows names files by path only; each name is joined to the open
// folder's path, which is checked to still lead to that folder.
class TPathCalls : public atomic::TFileCalls {
public:
    explicit TPathCalls(const TFolderHandle* folder) : folder_(folder), base_(folder ? folder->Path() : "") {}

    std::string Shown(const std::string& name) const override { return base_ + name; }

    bool Exists(const std::string& name) override {
        return GetFileAttributesW(WideFromUtf8(base_ + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    bool CreateNew(const std::string& name, atomic::TOpenFile& file, int& error) override {
        const HANDLE handle = CreateNewFile(base_ + name);
        error = LastError();
        file = reinterpret_cast<atomic::TOpenFile>(handle);
        return handle != INVALID_HANDLE_VALUE;
    }

    bool NameTaken(int error) const override { return IsNameTaken(error); }

    // Windows has no way to start a file's write-back and wait for it later,
    // nor one to flush a whole file system without administrator rights. So
    // each picture goes to the disk before it gets its name: a picture that
    // carries its number is complete on the disk, whoever runs the program.
    int WriteAndClose(atomic::TOpenFile file, const uint8_t* data, size_t size) override {
        const HANDLE handle = reinterpret_cast<HANDLE>(file);
        if (!WriteAll(handle, data, size) || !FlushFileBuffers(handle)) {
            const int error = LastError();
            CloseHandle(handle);
            return error;
        }
        return CloseHandle(handle) ? 0 : LastError();
    }

    void Close(atomic::TOpenFile file) override { CloseHandle(reinterpret_cast<HANDLE>(file)); }

    void Remove(const std::string& name) override { DeleteFileW(WideFromUtf8(base_ + name).c_str()); }

    bool Name(const std::string& temporary, const std::string& name, TNoReplaceMethod method) override {
        const std::string from = base_ + temporary, to = base_ + name;
        switch (method) {
            case TNoReplaceMethod::nrRename: return RenameNoReplace(from, to);
            case TNoReplaceMethod::nrLink: return LinkThenUnlink(from, to);
            case TNoReplaceMethod::nrReserve: return ReserveThenRename(from, to);
        }
        return false;
    }

    // The file system has no such operation.
    bool Unsupported(int error) const override {
        return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
    }

    void CheckFolderStays() override { orvella::CheckFolderStays(folder_); }

private:
    static bool RenameNoReplace(const std::string& temporary, const std::string& path) {
        // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
        if (MoveFileExW(WideFromUtf8(temporary).c_str(), WideFromUtf8(path).c_str(), 0)) return true;
        if (IsNameTaken(LastError())) return false;
        throw EOSError(LastError(), "Cannot rename \"" + temporary + "\"");
    }

    static bool LinkThenUnlink(const std::string& temporary, const std::string& path) {
        if (!CreateHardLinkW(WideFromUtf8(path).c_str(), WideFromUtf8(temporary).c_str(), nullptr)) {
            if (IsNameTaken(LastError())) return false;
            throw EOSError(LastError(), "Cannot link \"" + path + "\"");
        }
        DeleteFileW(WideFromUtf8(temporary).c_str());
        return true;
    }

    // Once the exclusive create has made the name ours, moving over it
    // replaces nobody's file.
    static bool ReserveThenRename(const std::string& temporary, const std::string& path) {
        const HANDLE reserved = CreateNewFile(path);
        if (reserved == INVALID_HANDLE_VALUE) {
            if (IsNameTaken(LastError())) return false;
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

    const TFolderHandle* folder_;
    std::string base_;
};

}  // namespace

bool NameWithoutReplacing(const TFolderHandle& folder, const std::string& temporary, const std::string& name,
                          TNoReplaceMethod method) {
    TPathCalls calls(&folder);
    calls.CheckFolderStays();
    return calls.Name(temporary, name, method);
}

bool WriteNewFileAtomically(const TFolderHandle& folder, const std::string& name, const uint8_t* data, size_t size) {
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos)
        throw EOSError(ERROR_INVALID_NAME, "Cannot write \"" + folder.Path() + name + "\"");
    TPathCalls calls(&folder);
    return atomic::WriteNew(calls, name, data, size);
}

bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    TPathCalls calls(nullptr);
    return atomic::WriteNew(calls, path, data, size);
}

void CheckFileCanBeCreated(const TFolderHandle& folder) {
    TPathCalls calls(&folder);
    atomic::CheckCreate(calls, "write-test", folder.Path());
}

void CheckFileCanBeCreated(const std::string& folder) {
    const bool hasSeparator = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    TPathCalls calls(nullptr);
    atomic::CheckCreate(calls, folder + (hasSeparator ? "" : "\\") + "write-test", folder);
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

// Windows names files by path only: the folder's path is checked to still
// lead to the open folder just before the file is made there.
std::FILE* CreateNewFileIn(const TFolderHandle& folder, const std::string& name) {
    const std::string shown = folder.Path() + name;
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos)
        throw EOSError(ERROR_INVALID_NAME, "Cannot create \"" + shown + "\"");
    CheckFolderStays(&folder);
    const HANDLE handle = CreateFileW(WideFromUtf8(shown).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw EOSError(LastError(), "Cannot create \"" + shown + "\"");
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        throw EOSError(ERROR_TOO_MANY_OPEN_FILES, "Cannot create \"" + shown + "\"");
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        throw EOSError(ERROR_TOO_MANY_OPEN_FILES, "Cannot create \"" + shown + "\"");
    }
    return file;
}

}  // namespace orvella
