/*
 * Opens folders as descriptors so that later work inside them cannot be redirected by symbolic
 * links or by a mount of another drive. Open takes an absolute path and refuses any link on the
 * way. OpenChild goes one name below an open handle, optionally creating it, and sorts a refusal
 * into another drive, a link or not a folder. Both try openat2 with resolve rules first, and fall
 * back to openat with O_NOFOLLOW one component at a time when that call is unavailable. Each
 * handle keeps its path with a trailing slash, which OpenChild puts in front of the child name for
 * messages.
 */
#include "platform/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "base/Exceptions.h"

namespace orvella {

namespace {

// O_NOFOLLOW makes a final component that is a link fail with ELOOP, and O_DIRECTORY makes
// anything but a folder fail, so a descriptor opened with these flags is always a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// openat2 where the kernel has it; -1 with ENOSYS where it has not (or where
// a sandbox forbids it), so the caller takes its own way.
int OpenWithResolveRules(int folder, const char* name, uint64_t resolve) {
#ifdef SYS_openat2
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = resolve;
    const long fd = syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Besides ENOSYS, EPERM and E2BIG also lead to the fallback; any other openat2 error, such as
    // ELOOP or EXDEV, is returned as it is for the caller to classify.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -1;
#endif
    errno = ENOSYS;
    return -1;
}

// Without openat2: one part at a time, none of them followed if it is a link.
int OpenPartByPart(const std::string& path) {
    int folder = open("/", kFolderFlags);
    // Each part is opened on its own with O_NOFOLLOW, so a link anywhere in the path gives ELOOP,
    // not only at its end. The -1 check at the top of the loop ends the walk on the part after a
    // failed openat.
    for (const auto& part : std::filesystem::path(path).relative_path()) {
        if (folder < 0) return -1;
        if (part.empty() || part == ".") continue;
        const int next = openat(folder, part.c_str(), kFolderFlags);
        // close may change errno, so the openat error is saved and restored for the caller's ELOOP
        // check.
        const int error = errno;
        close(folder);
        errno = error;
        folder = next;
    }
    return folder;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

void TFolderHandle::Close() {
    if (native_ != -1) close(static_cast<int>(native_));
    native_ = -1;
}

TFolderHandle TFolderHandle::Open(const std::string& path) {
    // Only absolute paths are taken, because a relative one would resolve against the current
    // folder, which can change.
    if (path.empty() || path.front() != '/') throw EOSError(EINVAL, "Cannot open the folder \"" + path + "\"");
    int fd = OpenWithResolveRules(AT_FDCWD, path.c_str(), RESOLVE_NO_SYMLINKS);
    if (fd < 0 && errno == ENOSYS) fd = OpenPartByPart(path);
    if (fd < 0) {
        if (errno == ELOOP) throw EFolderRefused(TFolderRefusal::frBehindLink, path);
        throw EOSError(errno, "Cannot open the folder \"" + path + "\"");
    }
    return TFolderHandle(fd, WithSlash(path));
}

// made reports whether this call created the folder; with create set, a folder that already exists
// is opened and reported as not made.
TFolderHandle TFolderHandle::OpenChild(const std::string& name, bool create, bool* made) const {
    const std::string shown = path_ + name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw EOSError(EINVAL, "Cannot open the folder \"" + shown + "\"");
    const int parent = static_cast<int>(native_);
    const bool madeNow = create && mkdirat(parent, name.c_str(), 0777) == 0;
    // EEXIST is accepted so that an existing child is simply opened; a link or file standing in
    // its place is classified below.
    if (create && !madeNow && errno != EEXIST) throw EOSError(errno, "Cannot create the folder \"" + shown + "\"");
    if (made != nullptr) *made = madeNow;

    int fd = OpenWithResolveRules(parent, name.c_str(), RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV);
    if (fd < 0 && errno == ENOSYS) fd = openat(parent, name.c_str(), kFolderFlags);
    const int error = errno;
    struct stat parentStat {}, childStat {};
    if (fd >= 0 && (fstat(parent, &parentStat) != 0 || fstat(fd, &childStat) != 0)) {
        const int statError = errno;
        close(fd);
        throw EOSError(statError, "Cannot open the folder \"" + shown + "\"");
    }
    // A different st_dev means the child is a mount point; the openat fallback has no
    // RESOLVE_NO_XDEV, so this check is what refuses it there.
    if (fd >= 0 && parentStat.st_dev == childStat.st_dev) return TFolderHandle(fd, WithSlash(shown));
    if (fd >= 0) close(fd);

    struct stat own {};
    // Only after a failed open is the entry looked at with AT_SYMLINK_NOFOLLOW, to give a specific
    // refusal; if neither case applies, the saved open error is thrown.
    if (fd >= 0 || error == EXDEV) throw EFolderRefused(TFolderRefusal::frOtherDrive, shown);
    if (fstatat(parent, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(own.st_mode)) throw EFolderRefused(TFolderRefusal::frSymbolicLink, shown);
        if (!S_ISDIR(own.st_mode)) throw EFolderRefused(TFolderRefusal::frNotAFolder, shown);
    }
    throw EOSError(error, "Cannot open the folder \"" + shown + "\"");
}

bool TFolderHandle::IsFolderAt(const std::string& path) const {
    try {
        // Any exception from Open, including one for a link on the way, counts as not the same
        // folder.
        const TFolderHandle there = Open(path);
        struct stat mine {}, theirs {};
        return fstat(static_cast<int>(native_), &mine) == 0 && fstat(static_cast<int>(there.native_), &theirs) == 0 &&
               SameFile(mine, theirs);
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> TFolderHandle::EntryNames() const {
    // A descriptor of its own: the listing must start at the top and must
    // not move the position of the one the writes use.
    const int fd = openat(static_cast<int>(native_), ".", kFolderFlags);
    DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
    if (listing == nullptr) {
        const int error = errno;
        if (fd >= 0) close(fd);
        throw EOSError(error, "Cannot list the folder \"" + path_ + "\"");
    }
    std::vector<std::string> names;
    // fdopendir took ownership of fd, so the closedir below closes it too.
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    return names;
}

bool ProcessIsRunning(uint64_t processId) {
    // Zero and values above INT32_MAX are rejected first, because kill with pid 0 or a negative
    // pid_t addresses a process group rather than one process.
    if (processId == 0 || processId > static_cast<uint64_t>(INT32_MAX)) return false;
    // Signal 0 only tests delivery; EPERM means the process exists but belongs to another user, so
    // any error other than ESRCH counts as running.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

}  // namespace orvella
