#pragma once
// Whether a running program has put its own handler on a signal, as its
// /proc/<pid>/status shows: a signal sent after that is the program's to
// handle, never the default action that ends it before it got that far.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/WaitUntil.h"

namespace orvella::test {

inline bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
    return false;
}

// Looks again every few milliseconds; false when the program ended or ten seconds passed.
inline bool WaitUntilCatches(pid_t pid, int signal) {
    return WaitUntil([=] { return CatchesSignal(pid, signal); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
}

}  // namespace orvella::test
