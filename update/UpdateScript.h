#pragma once
// The scripts that install a proved update once the program has ended. Both
// do the same: wait for the old files to be free, move each "<name>.up" into
// place, start the files marked to run, and remove themselves. The wait is
// bounded: when the program has not ended in about a minute, nothing more is
// installed, the remaining ".up" files stay, and the script still removes
// itself.

#include <cstdint>
#include <string>
#include <vector>

#include "update/UpdateList.h"

namespace orvella {

// How long the scripts wait for the program to end, in seconds.
constexpr int kScriptWaitSeconds = 60;

// updater.bat for the Windows command interpreter: ANSI text, CR LF after
// every line. It works on the folder it lies in, which must be the program's
// folder; it waits about waitSeconds in all for old files to be free.
std::string BatchScriptText(const std::vector<TUpdateEntry>& entries, int waitSeconds = kScriptWaitSeconds);

// updater.sh for /bin/sh. folder ends in "/"; the script waits for the
// process programPid to end, for at most waitSeconds.
std::string ShellScriptText(const std::string& folder, const std::vector<TUpdateEntry>& entries, uint32_t programPid,
                            int waitSeconds = kScriptWaitSeconds);

}  // namespace orvella
