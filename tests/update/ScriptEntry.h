#pragma once
// A file of an update as the installation script tests name it: its list
// section, its name in the program's folder, and whether it is started.

#include <string>

#include "update/UpdateList.h"

namespace orvella::test {

inline TUpdateEntry ScriptEntry(const std::string& section, const std::string& name, int run) {
    TUpdateEntry entry;
    entry.Section = section;
    entry.LocalName = name;
    entry.Run = run;
    return entry;
}

}  // namespace orvella::test
