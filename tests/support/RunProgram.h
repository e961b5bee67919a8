#pragma once
// Runs a program with arguments (no shell), capturing its output.

#include <cstdint>
#include <string>
#include <vector>

namespace orvella::test {

struct TProgramResult {
    int ExitStatus = -1;  // 128 + n when ended by signal n
    std::string Stdout;
    std::string Stderr;
};

struct TRunningProgram {
    intptr_t Pid = -1;  // the process id; on Windows the process handle
    std::string StdoutFile, StderrFile;
};

TRunningProgram StartProgram(const std::vector<std::string>& argv);
TProgramResult WaitProgram(const TRunningProgram& program);
TProgramResult RunProgram(const std::vector<std::string>& argv);

}  // namespace orvella::test
