/*
 * Starts other programs without waiting for them. A program can be found in PATH and given this
 * process's environment, run as a shell script cut off from any terminal, or run as a desktop
 * helper under the account that CurrentDesktopHelperIdentity names. Each child that starts is
 * reaped by a detached thread blocked in waitpid, so every function returns at once.
 */
#include "platform/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/posix/DesktopUser.h"
#include "platform/posix/StartAsAccount.h"

extern char** environ;

namespace orvella {

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]; the pointers in args borrow the buffers of argv,
    // which outlive this call.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // Reap it in the background so that no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool StartScriptHidden(const std::string& scriptPath) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    // No terminal: the script's own session, nothing to read, nowhere to write.
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    // Descriptors 0, 1 and 2 each reopen /dev/null, read-only for input and write-only for the two
    // outputs; the loop stops at the first failure and leaves ready false.
    for (int fd = 0; fd <= 2 && ready; ++fd)
        ready = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    // Nor does it keep this process's files (a drive being scanned, sockets) open.
    if (ready) ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    pid_t pid = 0;
    const char* args[] = {"sh", scriptPath.c_str(), nullptr};
    // The script is passed as an argument to /bin/sh, so it needs no execute bit; both spawn
    // objects are destroyed whether or not it started.
    const bool started = ready && posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started) std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return started;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool StartDesktopHelper(const std::vector<std::string>& argv) {
    const THelperIdentity identity = CurrentDesktopHelperIdentity();
    switch (identity.RunAs) {
        case THelperRunAs::raThisProcess: return StartDetached(argv);
        case THelperRunAs::raAccount: return StartDetachedAs(identity.Account, argv);
        // No account to run the helper as: nothing starts and false is returned.
        case THelperRunAs::raNobody: break;
    }
    return false;
}

bool OpenFolderInDesktop(const std::string& folder) { return StartDesktopHelper({"xdg-open", folder}); }

bool OpenAddressInDesktop(const std::string& address) { return StartDesktopHelper({"xdg-open", address}); }

bool PowerOffComputer() { return StartDetached({"systemctl", "poweroff"}); }

}  // namespace orvella
