#pragma once
// Where the running program lives.

#include <string>

namespace orvella {

// The full path of the running executable.
std::string ProgramFile();
// Its folder, ending in the system's separator ("/", on Windows "\\");
// settings.ini and the update files live there.
std::string ProgramFolder();

}  // namespace orvella
