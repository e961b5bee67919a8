#pragma once
// The entries of a proved update list (update.ini): [main] files=N, and for
// n = 1 … N a section "file%.2d" with localname, remotefile, run, sha256
// and size.

#include <cstdint>
#include <string>
#include <vector>

#include "base/IniFile.h"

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
// folder or drive separator, no leading "-", and none of the quotes, control
// characters, wildcards or characters that the command interpreter or the
// shell would act on. Scripts are never written from other names, even
// signed ones.
bool IsSafeLocalName(const std::string& name);

// The list's entries 1 … files, in order. False as soon as one of them
// cannot be installed safely: an unsafe name, no address, a digest that is
// not 64 hex digits, or a size that is not a decimal number.
bool ReadUpdateEntries(const TMemIniFile& list, int files, std::vector<TUpdateEntry>& entries);

}  // namespace orvella
