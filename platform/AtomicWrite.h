#pragma once
// The atomic write of a new file, written once: a temporary file of our own,
// the bytes into it, then its own name given in a way that never replaces a
// file. Each system gives the few calls it takes (TFileCalls), relative to
// one folder; the order of the steps and the clean-up after a failure are
// the same everywhere. The platform layer's own business: callers use
// platform/AtomicFile.h.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/AtomicFile.h"

namespace orvella::atomic {

// A file this process has made and still holds open.
using TOpenFile = intptr_t;

// The calls of one system in one folder. Names are single parts in that
// folder (or, for a folder of none, whole paths).
class TFileCalls {
public:
    virtual ~TFileCalls() = default;

    // The name as messages show it.
    virtual std::string Shown(const std::string& name) const = 0;
    // Whether anything (a link too) has that name.
    virtual bool Exists(const std::string& name) = 0;
    // Makes name, refusing a name that is taken, and opens it for writing.
    // Answers false with the system's error when it cannot.
    virtual bool CreateNew(const std::string& name, TOpenFile& file, int& error) = 0;
    virtual bool NameTaken(int error) const = 0;
    // All the bytes into the file, on their way to the disk, and the file
    // closed; the file is closed also when this fails. 0 or the error.
    virtual int WriteAndClose(TOpenFile file, const uint8_t* data, size_t size) = 0;
    virtual void Close(TOpenFile file) = 0;
    // Removes a file this process made.
    virtual void Remove(const std::string& name) = 0;
    // Gives temporary the name by method: false when the name is taken;
    // EOSError on any other failure.
    virtual bool Name(const std::string& temporary, const std::string& name, TNoReplaceMethod method) = 0;
    // The error of a file system that has no such naming method.
    virtual bool Unsupported(int error) const = 0;
    // Before each step by path: the folder must still be the one it was
    // opened as. Systems that work relative to an open folder need nothing.
    virtual void CheckFolderStays() {}
};

// WriteNewFileAtomically over calls.
bool WriteNew(TFileCalls& calls, const std::string& name, const uint8_t* data, size_t size);

// CheckFileCanBeCreated over calls: probe is the name the test file is made
// after, shownFolder the folder as its message names it.
void CheckCreate(TFileCalls& calls, const std::string& probe, const std::string& shownFolder);

}  // namespace orvella::atomic
