#pragma once
// The desktop around the program: opening a folder, powering the machine off,
// naming a file's type. On POSIX the first two start a program directly with
// an argument list, never through a shell; on Windows they ask the shell to
// open the folder or address.

#include <cstdint>
#include <string>
#include <vector>

namespace orvella {

// Opens the folder in the desktop's file manager. Answers whether it started.
bool OpenFolderInDesktop(const std::string& folder);

// Opens a web address in the desktop's browser. Answers whether it started.
bool OpenAddressInDesktop(const std::string& address);

// Starts a program of the user's desktop (a browser, a file manager) as
// StartDetached does, but never with rights that the user at the desktop
// does not have: in a program that the user started as root through pkexec
// it runs as that user, and when that user cannot be had it does not run.
bool StartDesktopHelper(const std::vector<std::string>& argv);

// Asks the system to power off. Answers whether the request was started.
bool PowerOffComputer();

// The desktop's name for the kind of file at path ("JPEG image", "DOS/Windows
// executable"), in English; empty when the desktop has no description for it.
std::string FileTypeName(const std::string& path);

// Starts program (looked up in PATH) with arguments, does not wait for it.
bool StartDetached(const std::vector<std::string>& argv);

// Starts the system's script interpreter on the script file without a window
// or terminal of its own, in a session of its own, so that it outlives this
// process. Answers whether it started.
bool StartScriptHidden(const std::string& scriptPath);

// This process's id, as the system's tools show it.
uint32_t CurrentProcessId();

}  // namespace orvella
