#pragma once
// The desktop around the program: opening a folder, powering the machine off.
// Both start a program directly with an argument list, never through a shell.

#include <string>
#include <vector>

namespace orvella {

// Opens the folder in the desktop's file manager. Answers whether it started.
bool OpenFolderInDesktop(const std::string& folder);

// Asks the system to power off. Answers whether the request was started.
bool PowerOffComputer();

// Starts program (looked up in PATH) with arguments, does not wait for it.
bool StartDetached(const std::vector<std::string>& argv);

}  // namespace orvella
