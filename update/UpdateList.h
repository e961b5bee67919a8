#pragma once
// The entries of a proved update list (update.ini): [main] version=V (the
// version the list installs) and files=N, and for n = 1 … N a section
// "file%.2d" with localname, remotefile, run, sha256 and size.

#include <cstdint>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "update/UpdateVersion.h"

namespace orvella {

struct TUpdateEntry {
    std::string Section;     // file01, file02, …, file100
    std::string LocalName;   // bare file name in the program's folder
    std::string RemoteFile;  // full address of the new file
    int Run = 0;             // 1: start the file once installed
    std::string Sha256;      // 64 hex digits
    uint64_t Size = 0;       // bytes
};

// "file" followed by n written with at least two digits.
std::string EntrySectionName(int n);

// A name the installation scripts may use: not empty, not "." or "..", no
// folder or drive separator, no leading "-", no trailing dot or blank, only
// ASCII, none of the quotes, control characters, wildcards or characters
// that the command interpreter or the shell would act on, and not the name
// of an installation script (updater.sh, updater.bat, in any letter case).
// Scripts are never written from other names, even signed ones.
bool IsSafeLocalName(const std::string& name);

// The list's entries 1 … files, in order. False as soon as one of them
// cannot be installed safely: an unsafe name, no address, a digest that is
// not 64 hex digits, or a size that is not a decimal number.
bool ReadUpdateEntries(const TMemIniFile& list, int files, std::vector<TUpdateEntry>& entries);

// Whether a proved list moves the program forward: its [main] version names
// a version higher than own, the one version.txt announced, and the same one
// the signature's trusted comment names ("version=V"), so that neither an
// older signed list served again nor a list signed for another version
// passes.
bool IsForwardList(const TMemIniFile& list, const std::string& trustedComment, const TUpdateVersion& announced,
                   const TUpdateVersion& own);

}  // namespace orvella
