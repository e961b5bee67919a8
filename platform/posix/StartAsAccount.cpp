#include "platform/posix/StartAsAccount.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

extern char** environ;

namespace orvella {

namespace {

// The program's full path: argv[0] itself when it holds a "/", otherwise the
// first executable of that name in PATH.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    for (;;) {
        const size_t end = rest.find(':');
        const std::string_view folder = rest.substr(0, end);
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end + 1);
    }
}

std::vector<gid_t> GroupsOf(const TAccount& account) {
    std::vector<gid_t> groups(32);
    int count = static_cast<int>(groups.size());
    while (getgrouplist(account.Name.c_str(), account.Gid, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size())) count = static_cast<int>(groups.size()) * 2;
        groups.resize(static_cast<size_t>(count));
    }
    groups.resize(static_cast<size_t>(count));
    return groups;
}

std::vector<char*> PointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only calls that are safe in the child of a
// threaded process: everything it needs was made before the fork.
[[noreturn]] void BecomeAndExec(const TAccount& account, const std::vector<gid_t>& groups, const char* program,
                                char* const* args, char* const* environment, int reportFd, int highestFd) {
    int error = 0;
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(account.Gid) != 0 || setuid(account.Uid) != 0)
        error = errno;
    // Once dropped, root must be out of reach for good.
    else if (account.Uid != 0 && setuid(0) == 0)
        error = EPERM;
    if (error == 0) {
        if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd <= highestFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(program, args, environment);
        error = errno;
    }
    [[maybe_unused]] const ssize_t written = write(reportFd, &error, sizeof error);
    _exit(127);
}

}  // namespace

bool StartDetachedAs(const TAccount& account, const std::vector<std::string>& argv) {
    if (argv.empty() || account.Name.empty()) return false;
    const std::string program = FindProgram(argv[0]);
    if (program.empty()) return false;
    const std::vector<gid_t> groups = GroupsOf(account);
    std::vector<std::string> argTexts = argv;
    std::vector<std::string> current;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) current.emplace_back(*entry);
    std::vector<std::string> envTexts = HelperEnvironment(current, account);
    const std::vector<char*> args = PointersTo(argTexts);
    const std::vector<char*> environment = PointersTo(envTexts);
    rlimit files{};
    const int highestFd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? static_cast<int>(files.rlim_cur) : 65536;

    // The child reports a failure before its exec through this pipe; an exec
    // that succeeded closes it without a word.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) BecomeAndExec(account, groups, program.c_str(), args.data(), environment.data(), report[1], highestFd);
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return false;
    }
    int childError = 0;
    ssize_t got;
    do got = read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != 0) {
        waitpid(pid, nullptr, 0);
        return false;
    }
    // Reap it in the background so that no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace orvella
