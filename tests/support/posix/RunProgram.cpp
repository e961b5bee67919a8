/*
 * Starts a program with posix_spawn, its standard output and error opened into files named from
 * this process's id and a counter. WaitProgram must follow each start: it reaps the child, reads
 * both files back into the result and deletes them.
 */
#include "support/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/FileContents.h"

extern char** environ;

namespace orvella::test {

TRunningProgram StartProgram(const std::vector<std::string>& argv) {
    // The counter keeps each start's file names apart within the process.
    static int counter = 0;
    TRunningProgram program;
    const std::string stem = "/tmp/orvella_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    program.StdoutFile = stem + ".out";
    program.StderrFile = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, program.StdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, program.StderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // No PATH search: argv[0] must be a path to the program.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    program.Pid = pid;
    return program;
}

TProgramResult WaitProgram(const TRunningProgram& program) {
    int status = 0;
    waitpid(program.Pid, &status, 0);
    TProgramResult result;
    // A program ended by signal 9 reports 128 + 9 = 137.
    result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Stdout = ReadAll(program.StdoutFile);
    result.Stderr = ReadAll(program.StderrFile);
    unlink(program.StdoutFile.c_str());
    unlink(program.StderrFile.c_str());
    return result;
}

TProgramResult RunProgram(const std::vector<std::string>& argv) { return WaitProgram(StartProgram(argv)); }

}  // namespace orvella::test
