#include "platform/AtomicWrite.h"

#include "base/Exceptions.h"

namespace orvella::atomic {

namespace {

// A temporary file of our own: a name that is taken, whoever took it, is
// left alone and the next one tried.
bool CreateTemporary(TFileCalls& calls, const std::string& name, std::string& temporary, TOpenFile& file,
                     int& error) {
    const std::string first = TemporaryNameFor(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = attempt == 0 ? first : first + "." + std::to_string(attempt);
        if (calls.CreateNew(temporary, file, error)) return true;
        if (!calls.NameTaken(error)) return false;
    }
    return false;
}

// The temporary file is ours (made by the exclusive create), so it goes.
[[noreturn]] void Fail(TFileCalls& calls, int error, const std::string& temporary, const std::string& name) {
    calls.Remove(temporary);
    throw EOSError(error, "Cannot write \"" + calls.Shown(name) + "\"");
}

// The temporary file gets its name by the first method the file system
// offers: a rename that refuses to replace, a hard link, or an exclusive
// create of the name followed by a rename over it.
bool GiveName(TFileCalls& calls, const std::string& temporary, const std::string& name) {
    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        try {
            if (calls.Name(temporary, name, method)) return true;
            calls.Remove(temporary);
            return false;
        } catch (const EOSError& e) {
            if (!calls.Unsupported(e.ErrorCode()) || method == TNoReplaceMethod::nrReserve)
                Fail(calls, e.ErrorCode(), temporary, name);
        }
    }
    return false;
}

}  // namespace

bool WriteNew(TFileCalls& calls, const std::string& name, const uint8_t* data, size_t size) {
    if (calls.Exists(name)) return false;  // spares writing the bytes; the naming below decides
    calls.CheckFolderStays();
    std::string temporary;
    TOpenFile file = 0;
    int error = 0;
    if (!CreateTemporary(calls, name, temporary, file, error))
        throw EOSError(error, "Cannot create a temporary file for \"" + calls.Shown(name) + "\"");
    if (const int writeError = calls.WriteAndClose(file, data, size); writeError != 0)
        Fail(calls, writeError, temporary, name);
    try {
        calls.CheckFolderStays();
    } catch (const Exception&) {
        calls.Remove(temporary);
        throw;
    }
    return GiveName(calls, temporary, name);
}

void CheckCreate(TFileCalls& calls, const std::string& probe, const std::string& shownFolder) {
    calls.CheckFolderStays();
    std::string temporary;
    TOpenFile file = 0;
    int error = 0;
    if (!CreateTemporary(calls, probe, temporary, file, error))
        throw EOSError(error, "Cannot create a file in \"" + shownFolder + "\"");
    calls.Close(file);
    calls.Remove(temporary);
}

}  // namespace orvella::atomic
