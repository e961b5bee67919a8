#pragma once
// Writing a file so that it is either complete or not there at all, without
// ever replacing or deleting a file someone else made, and making sure the
// written files are on the disk before anyone is told they are.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvella {

// Writes the bytes to path, which must not exist yet: under a temporary name
// in the same folder first, then under its own name, in a way that never
// replaces a file. Answers false, and leaves everything as it was, when path
// already exists (also when it appeared while the bytes were being written).
// Raises EOSError with the system's error on any other failure; the temporary
// file is removed then.
bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// The temporary name that this process tries first for path: hidden, and
// with the process id in it, so it cannot be the name of a user's file.
std::string TemporaryNameFor(const std::string& path);

// The ways a finished temporary file gets its name without replacing one.
enum class TNoReplaceMethod {
    nrRename,   // one rename that refuses to replace
    nrLink,     // a hard link under the new name, then the temporary name removed
    nrReserve,  // the name taken by an exclusive create, then renamed over
};

// Gives the temporary file its name by method. Answers false when path
// exists; raises EOSError on other failures (the temporary file stays).
// WriteNewFileAtomically tries the methods in this order, taking the next
// where a file system does not offer one.
bool NameWithoutReplacing(const std::string& temporary, const std::string& path, TNoReplaceMethod method);

// Proves that a file can be created in folder by making one (under a
// temporary name) and removing it again. Raises EOSError with the system's
// reason when it cannot.
void CheckFileCanBeCreated(const std::string& folder);

// Writes everything that waits in memory for the file system holding folder
// to its disk. Raises EOSError when that fails: written pictures may be lost.
void FlushFileSystem(const std::string& folder);

}  // namespace orvella
