#pragma once
// Files alike on every system: names in UTF-8, always binary, 64-bit offsets,
// and failures in the system's own error numbers (errno on POSIX, the Win32
// error on Windows), so that an EOSError from a file means the same as one
// from any other call of the same system. Each system's side lives in the
// platform layer's lowest library, orvella_system_calls, so that no system
// header comes into base.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace orvella {

enum class TFileAccess { faRead, faCreate };

// faRead: an existing file, read only. faCreate: created or emptied, read and
// write. Null on failure; LastFileError() tells why.
std::FILE* OpenFileUtf8(const std::string& fileName, TFileAccess access);

// An existing file for reading, only when it is a regular file; a link to
// one is followed. A FIFO, a device or a folder is refused before a byte is
// read or a writer is waited for: null, and LastFileError() is
// NotRegularFileError() (a folder may tell its own error instead).
std::FILE* OpenRegularFileUtf8(const std::string& fileName);

// A new file, read and write, made only when nothing of that name exists:
// an existing file, folder or link (dangling or not) is never opened or
// followed, and the call fails with an error that IsAlreadyExistsError knows.
std::FILE* CreateNewFileUtf8(const std::string& fileName);

// Where the next read or write happens; -1 on failure.
int64_t FileTell(std::FILE* file);
// whence as for fseek; false on failure.
bool FileSeek(std::FILE* file, int64_t offset, int whence);

// Forgets the error of an earlier call, so that LastFileError() after the
// next call tells about that call only.
void ClearFileError();
// The system's error for the last failed call above or of the C library's
// file functions (fread, fwrite, fflush, fclose); a general write error when
// the library kept none.
int LastFileError();

// Whether error says the file (or a folder on its way) does not exist.
bool IsNotFoundError(int error);

// The error number for "no such file" on this system (for callers that must
// refuse a name before asking the system).
int NotFoundError();

bool IsAlreadyExistsError(int error);

// The error numbers for "not a regular file" and "file too large" on this system.
int NotRegularFileError();
int FileTooLargeError();

// Gives the file from the name to, replacing a file of that name in one step.
// Answers 0 or the system's error.
int ReplaceFileUtf8(const std::string& from, const std::string& to);
// Removes a file or a link, never a folder; answers 0 or the system's error.
int RemoveFileUtf8(const std::string& fileName);

// The path of a UTF-8 name. A path made from a plain std::string is read in
// the ANSI code page on Windows, which mangles every other letter.
std::filesystem::path PathFromUtf8(const std::string& name);
// A path's text in UTF-8.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace orvella
