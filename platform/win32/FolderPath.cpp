#include "platform/FolderPath.h"

#include <windows.h>

#include <filesystem>
#include <vector>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

// "'path' " followed by what is wrong with it.
std::string Problem(const fs::path& path, const std::string& what) {
    std::string text = "'";
    text.append(Utf8FromPath(path)).append("' ").append(what);
    return text;
}

// The path the system itself gives an existing folder: links and junctions
// followed, the letter case as stored, "\\?\" taken off again.
std::optional<fs::path> FinalPath(const fs::path& existing, std::string& problem) {
    const HANDLE handle = CreateFileW(existing.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                      FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        problem = Problem(existing, "cannot be reached: " + SystemErrorText(static_cast<int>(GetLastError())));
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (length < buffer.size()) break;
        buffer.resize(length + 1);
    }
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (length == 0) {
        problem = Problem(existing, "cannot be followed: " + SystemErrorText(static_cast<int>(error)));
        return std::nullopt;
    }
    std::wstring text(buffer.data(), length);
    if (text.starts_with(L"\\\\?\\UNC\\")) text = L"\\\\" + text.substr(8);
    else if (text.starts_with(L"\\\\?\\")) text = text.substr(4);
    return fs::path(text);
}

// "\\?\C:\x" and "\\?\UNC\server\share" as the plain paths they stand for:
// the path functions of the standard library would take "\\?" for a server.
std::string WithoutVerbatimPrefix(const std::string& folder) {
    if (folder.starts_with("\\\\?\\UNC\\")) return "\\\\" + folder.substr(8);
    if (folder.starts_with("\\\\?\\")) return folder.substr(4);
    return folder;
}

}  // namespace

std::optional<std::string> ResolveFolderPath(const std::string& given, std::string& problem) {
    const std::string folder = WithoutVerbatimPrefix(given);
    // Windows takes ".." back by the text before it looks at the disk, so
    // the text decides up to the first folder that exists; links in that
    // folder's path are the system's to follow.
    std::error_code ec;
    const fs::path absolute = fs::absolute(PathFromUtf8(folder.empty() ? "." : folder), ec);
    if (ec) {
        problem = "the current folder cannot be found: " + ec.message();
        return std::nullopt;
    }
    const fs::path normal = absolute.lexically_normal();
    fs::path existing = normal;
    std::vector<fs::path> missing;
    while (GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            problem = Problem(existing, "cannot be looked at: " + SystemErrorText(static_cast<int>(error)));
            return std::nullopt;
        }
        if (existing == existing.parent_path() || !existing.has_relative_path()) {
            problem = Problem(existing, "does not exist");
            return std::nullopt;
        }
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    if (!(GetFileAttributesW(existing.c_str()) & FILE_ATTRIBUTE_DIRECTORY)) {
        problem = Problem(existing, "is not a folder");
        return std::nullopt;
    }
    auto resolved = FinalPath(existing, problem);
    if (!resolved) return std::nullopt;
    for (auto part = missing.rbegin(); part != missing.rend(); ++part) *resolved /= *part;
    std::string text = Utf8FromPath(resolved->lexically_normal());
    // "E:\" stays as it is; any other folder without its trailing separator.
    if (text.size() > 3 && (text.back() == '\\' || text.back() == '/')) text.pop_back();
    return text;
}

// Paths go to the system as they are, without "\\?\", so the old limit
// holds: MAX_PATH with the closing zero, and for a folder to be made room
// left for an 8.3 name in it.
bool PathFitsSystemLimit(const std::string& path, bool isFolder) {
    return WideFromUtf8(path).size() < (isFolder ? MAX_PATH - 12 : MAX_PATH);
}

int MakeFolders(const std::string& folder) {
    // The standard library's version speaks errno here; the system's own
    // error is wanted, as everywhere else.
    const fs::path path = fs::absolute(PathFromUtf8(WithoutVerbatimPrefix(folder))).lexically_normal();
    std::vector<fs::path> missing;
    for (fs::path part = path; GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES; part = part.parent_path()) {
        missing.push_back(part);
        if (part == part.parent_path()) break;
    }
    for (auto part = missing.rbegin(); part != missing.rend(); ++part)
        if (!CreateDirectoryW(part->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return static_cast<int>(GetLastError());
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
}

}  // namespace orvella
