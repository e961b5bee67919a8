#pragma once
// Writing a file so that it is either complete or not there at all, without
// ever replacing or deleting a file someone else made, and making sure the
// written files are on the disk before anyone is told they are.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/FolderHandle.h"

namespace orvella {

// Writes the bytes to the file name (one part, no separator) in folder,
// which must not exist yet: under a temporary name in the same folder first,
// then under its own name, in a way that never replaces a file. Answers
// false, and leaves everything as it was, when the name is taken (also when
// it was taken while the bytes were being written). Raises EOSError with the
// system's error on any other failure; the temporary file is removed then.
bool WriteNewFileAtomically(const TFolderHandle& folder, const std::string& name, const uint8_t* data, size_t size);
// The same for a file named by its path, for files outside a scan's output.
bool WriteNewFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// A new file name (one part, no separator) in folder, open for writing, for
// a file written bit by bit (a report) rather than all at once: made only
// when nothing of that name exists, never through a link of that name.
// Raises EOSError with the system's error (IsAlreadyExistsError when the
// name is taken); EFolderRefused when the folder's path no longer leads to
// the open folder on a system that names files by path only.
std::FILE* CreateNewFileIn(const TFolderHandle& folder, const std::string& name);

// The temporary name that this process tries first for path: hidden, and
// with the process id in it, so it cannot be the name of a user's file.
// Later tries add "." and the try's number.
std::string TemporaryNameFor(const std::string& path);

// The id of the process that made name, when name is one of the temporary
// names this program gives a picture or the write test; nothing for any
// other name.
std::optional<uint64_t> TemporaryFileOwner(const std::string& name);

// Removes the temporary files that a run which was killed left in folder:
// only regular files under one of the program's own temporary names whose
// process no longer runs. A user's file, a link, and the temporary file of a
// run still going on are left alone. Answers how many were removed.
int RemoveStaleTemporaryFiles(const TFolderHandle& folder);

// The ways a finished temporary file gets its name without replacing one.
enum class TNoReplaceMethod {
    nrRename,   // one rename that refuses to replace
    nrLink,     // a hard link under the new name, then the temporary name removed
    nrReserve,  // the name taken by an exclusive create, then renamed over
};

// Gives the temporary file in folder the name name by method. Answers false
// when the name is taken; raises EOSError on other failures (the temporary
// file stays). WriteNewFileAtomically tries the methods in this order,
// taking the next where a file system does not offer one.
bool NameWithoutReplacing(const TFolderHandle& folder, const std::string& temporary, const std::string& name,
                          TNoReplaceMethod method);

// Proves that a file can be created in folder by making one (under a
// temporary name) and removing it again. Raises EOSError with the system's
// reason when it cannot.
void CheckFileCanBeCreated(const TFolderHandle& folder);
void CheckFileCanBeCreated(const std::string& folder);

// Writes everything that waits in memory for the file system holding folder
// to its disk. Raises EOSError when that fails: written pictures may be lost.
void FlushFileSystem(const TFolderHandle& folder);

}  // namespace orvella
