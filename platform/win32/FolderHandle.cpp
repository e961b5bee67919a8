/*
 * Keeps an open handle to a folder and opens the folders under it one name at a time, checking
 * each step against handles rather than trusting the path text. Open refuses a link, a non-folder
 * or a path the system resolves elsewhere. OpenChild first confirms with IsFolderAt that the
 * stored path still reaches this same folder, may create the child, and then opens it without
 * following links, refusing one on another volume. The stored path always ends in a separator, so
 * a name or "*" is appended straight to it. ProcessIsRunning stands apart and answers whether a
 * process id belongs to a live process.
 */
#include "platform/FolderHandle.h"

#include <windows.h>

#include <cwctype>
#include <vector>

#include "base/Exceptions.h"
#include "platform/win32/WideText.h"

// Windows creates files by path only (short of the native API), so the open
// folder does two things here: it is opened without share-delete, which
// keeps it from being renamed, removed or replaced while it is open, and
// before each create the path is checked to lead to it still.

namespace orvella {

namespace {

HANDLE Handle(intptr_t native) { return reinterpret_cast<HANDLE>(native); }

// The folder itself, never what a link or junction in its place points to.
HANDLE OpenFolderItself(const std::string& path) {
    // BACKUP_SEMANTICS lets CreateFileW open a directory at all; OPEN_REPARSE_POINT opens a link
    // or junction as itself, so its reparse attribute shows and callers can refuse it.
    return CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool Information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(handle, &info) != 0;
}

// A file index is unique only within a volume, so the volume serial is compared as well.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The root keeps its separator: "C:\" stays, "C:\a\\" becomes "C:\a".
std::string WithoutSeparator(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

std::string WithSeparator(std::string path) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path;
}

// The path the system gives the open folder, "\\?\" taken off, compared
// without regard to letter case or the kind of separator.
std::wstring Comparable(std::wstring text) {
    // For example "\\?\UNC\srv\share" becomes "\\srv\share", and "\\?\C:\x" becomes "C:\x".
    if (text.starts_with(L"\\\\?\\UNC\\")) text = L"\\\\" + text.substr(8);
    else if (text.starts_with(L"\\\\?\\")) text = text.substr(4);
    // Case is folded one character at a time with towupper, so "c:/Data" and "C:\DATA" compare
    // equal.
    for (wchar_t& c : text) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    return text;
}

bool FinalPathIs(HANDLE handle, const std::string& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           FILE_NAME_NORMALIZED);
        // When the buffer is too small the call returns the size it needs, terminator included, so
        // the loop grows the buffer and asks again; a length below the size means success, or 0 on
        // failure.
        if (length < buffer.size()) break;
        buffer.resize(length + 1);
    }
    // A failed query gives length 0 and counts as a mismatch, so Open refuses the folder as behind
    // a link.
    return length != 0 && Comparable(std::wstring(buffer.data(), length)) == Comparable(WideFromUtf8(path));
}

[[noreturn]] void Refuse(const std::string& path, TFolderRefusal refusal) { throw EFolderRefused(refusal, path); }

}  // namespace

// native_ of -1 marks a closed handle, so a second Close does nothing.
void TFolderHandle::Close() {
    if (native_ != -1) CloseHandle(Handle(native_));
    native_ = -1;
}

TFolderHandle TFolderHandle::Open(const std::string& path) {
    const HANDLE handle = OpenFolderItself(path);
    if (handle == INVALID_HANDLE_VALUE)
        throw EOSError(static_cast<int>(GetLastError()), "Cannot open the folder \"" + path + "\"");
    TFolderHandle opened(reinterpret_cast<intptr_t>(handle), WithSeparator(path));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!Information(handle, info))
        throw EOSError(static_cast<int>(GetLastError()), "Cannot open the folder \"" + path + "\"");
    // Links are tested before the folder attribute, because a junction also carries
    // FILE_ATTRIBUTE_DIRECTORY.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) Refuse(path, TFolderRefusal::frLinkOrMountPoint);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Refuse(path, TFolderRefusal::frNotAFolder);
    // A junction further up leads the path elsewhere than its text says.
    if (!FinalPathIs(handle, path))
        Refuse(path, TFolderRefusal::frBehindLink);
    return opened;
}

TFolderHandle TFolderHandle::OpenChild(const std::string& name, bool create, bool* made) const {
    const std::string shown = path_ + name;
    // Only one path component is accepted: "a\b", "C:x" and ".." would each reach outside this
    // folder.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos)
        throw EOSError(ERROR_INVALID_NAME, "Cannot open the folder \"" + shown + "\"");
    // The child is created and opened by path, so the path is checked to still lead to this
    // handle's folder first.
    if (!IsFolderAt(path_)) Refuse(path_, TFolderRefusal::frMoved);
    // CreateDirectoryW is called only when create is set; a folder that already exists is not an
    // error and is simply opened.
    const bool madeNow = create && CreateDirectoryW(WideFromUtf8(shown).c_str(), nullptr);
    if (create && !madeNow && GetLastError() != ERROR_ALREADY_EXISTS)
        throw EOSError(static_cast<int>(GetLastError()), "Cannot create the folder \"" + shown + "\"");
    if (made != nullptr) *made = madeNow;
    const HANDLE handle = OpenFolderItself(shown);
    if (handle == INVALID_HANDLE_VALUE)
        throw EOSError(static_cast<int>(GetLastError()), "Cannot open the folder \"" + shown + "\"");
    TFolderHandle child(reinterpret_cast<intptr_t>(handle), WithSeparator(shown));
    BY_HANDLE_FILE_INFORMATION parentInfo{}, info{};
    if (!Information(Handle(native_), parentInfo) || !Information(handle, info))
        throw EOSError(static_cast<int>(GetLastError()), "Cannot open the folder \"" + shown + "\"");
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) Refuse(shown, TFolderRefusal::frLinkOrMountPoint);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) Refuse(shown, TFolderRefusal::frNotAFolder);
    // A child whose volume serial differs from its parent's is refused, so a walk stays on one
    // drive.
    if (info.dwVolumeSerialNumber != parentInfo.dwVolumeSerialNumber)
        Refuse(shown, TFolderRefusal::frOtherDrive);
    return child;
}

// False when the path cannot be opened, names a different file or volume, or is itself a link; the
// extra handle is closed in every case.
bool TFolderHandle::IsFolderAt(const std::string& path) const {
    const HANDLE there = OpenFolderItself(WithoutSeparator(path));
    if (there == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
    const bool same = Information(Handle(native_), mine) && Information(there, theirs) && SameFile(mine, theirs) &&
                      !(theirs.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    CloseHandle(there);
    return same;
}

std::vector<std::string> TFolderHandle::EntryNames() const {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(WideFromUtf8(path_ + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A search that finds nothing yields an empty list instead of an error.
        if (error == ERROR_FILE_NOT_FOUND) return {};
        throw EOSError(static_cast<int>(error), "Cannot list the folder \"" + path_ + "\"");
    }
    std::vector<std::string> names;
    do {
        const std::string name = Utf8FromWide(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool ProcessIsRunning(uint64_t processId) {
    // Zero and ids that do not fit a DWORD never name a process here.
    if (processId == 0 || processId > 0xFFFFFFFFull) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    // Only ERROR_INVALID_PARAMETER means no such id; any other failure, access denied included,
    // counts as running.
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
    DWORD code = 0;
    // An exit code that cannot be read also counts as running.
    const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

}  // namespace orvella
