// Programs started through the C runtime: the child gets this process's
// standard streams, so they are pointed at the capture files just for the
// start.
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/SystemFile.h"
#include "platform/win32/CommandLine.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"

namespace orvella::test {

namespace {

// Converts the UTF-8 text to a path and back to wide text.
std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// Points fd at file until the end of the scope, then gives the old one back.
class TRedirect {
public:
    TRedirect(int fd, const std::string& file) : fd_(fd), saved_(_dup(fd)) {
        // Flushes buffered output first, so that it does not land in the capture file.
        std::fflush(fd == 1 ? stdout : stderr);
        const int target = _wopen(Wide(file).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
        // fd now refers to the file; target's own descriptor is closed.
        _dup2(target, fd_);
        _close(target);
    }
    ~TRedirect() {
        // Puts the saved descriptor back and releases the copy.
        _dup2(saved_, fd_);
        _close(saved_);
    }

private:
    int fd_;
    int saved_;
};

}  // namespace

TRunningProgram StartProgram(const std::vector<std::string>& argv) {
    static int counter = 0;
    TRunningProgram program;
    const std::string stem = ::testing::TempDir() + "orvella_test_" + std::to_string(_getpid()) + "_" +
                             std::to_string(++counter);
    program.StdoutFile = stem + ".out";
    program.StderrFile = stem + ".err";
    std::vector<std::wstring> quoted;
    // Each argument is quoted, since the runtime spawn joins them into one command line.
    for (const std::string& argument : argv) quoted.push_back(QuotedArgument(Wide(argument)));
    std::vector<const wchar_t*> args;
    for (const std::wstring& argument : quoted) args.push_back(argument.c_str());
    args.push_back(nullptr);
    intptr_t process = -1;
    {
        TRedirect out(1, program.StdoutFile);
        TRedirect err(2, program.StderrFile);
        // With _P_NOWAIT the answer is the process handle, or -1 on failure.
        process = _wspawnv(_P_NOWAIT, Wide(argv.at(0)).c_str(), args.data());
    }
    if (process == -1) throw std::runtime_error("cannot start " + argv[0]);
    program.Pid = process;
    return program;
}

TProgramResult WaitProgram(const TRunningProgram& program) {
    int status = -1;
    _cwait(&status, program.Pid, 0);
    TProgramResult result;
    // The exit code as _cwait gives it; no signal numbers are folded in.
    result.ExitStatus = status;
    result.Stdout = ReadAll(PathFromUtf8(program.StdoutFile));
    result.Stderr = ReadAll(PathFromUtf8(program.StderrFile));
    // A capture file that cannot be removed is left without an error.
    std::error_code ec;
    std::filesystem::remove(PathFromUtf8(program.StdoutFile), ec);
    std::filesystem::remove(PathFromUtf8(program.StderrFile), ec);
    return result;
}

TProgramResult RunProgram(const std::vector<std::string>& argv) { return WaitProgram(StartProgram(argv)); }

}  // namespace orvella::test
