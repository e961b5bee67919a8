/*
 * Turns a folder path into an absolute one with every symbolic link resolved, by walking it one
 * part at a time against the file system. The parts still to do sit in a deque, a link's target is
 * pushed in front of them, and done holds the resolved prefix. Parts that do not exist yet are
 * kept as written, so the result can name folders that MakeFolders creates later.
 */
#include "platform/FolderPath.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <filesystem>

#include "base/Exceptions.h"

namespace orvella {

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one path before it gives up.
constexpr int kMostLinks = 40;

// "'path' " followed by what is wrong with it.
std::string Problem(const fs::path& path, const std::string& what) {
    std::string text = "'";
    text.append(path.string()).append("' ").append(what);
    return text;
}

// relative_path drops the root, so an absolute target adds only its names; the caller resets done
// to "/" for that case.
void PushFront(std::deque<fs::path>& parts, const fs::path& path) {
    std::deque<fs::path> front;
    for (const fs::path& part : path.relative_path()) front.push_back(part);
    parts.insert(parts.begin(), front.begin(), front.end());
}

}  // namespace

std::optional<std::string> ResolveFolderPath(const std::string& folder, std::string& problem) {
    std::error_code ec;
    const fs::path start = fs::path(folder).is_absolute() ? fs::path(folder) : fs::current_path(ec) / folder;
    if (ec) {
        problem = "the current folder cannot be found: " + ec.message();
        return std::nullopt;
    }
    std::deque<fs::path> parts;
    PushFront(parts, start);
    // The walk starts at the root because start is always absolute here.
    fs::path done = "/";
    int links = 0;
    while (!parts.empty()) {
        const fs::path part = parts.front();
        parts.pop_front();
        if (part.empty() || part == ".") continue;
        // ".." is applied to the already resolved prefix, so it climbs out of a link's target
        // rather than the link's own folder; at "/" parent_path stays "/".
        if (part == "..") {
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) {
            if (errno == ENOENT) {  // from here on everything is still to be made
                done = next;
                continue;
            }
            problem = Problem(next, "cannot be looked at: " + SystemErrorText(errno));
            return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            const fs::path target = fs::read_symlink(next, ec);
            if (ec || ++links > kMostLinks) {
                problem = Problem(next, "is a symbolic link that cannot be followed: " +
                                            (ec ? ec.message() : SystemErrorText(ELOOP)));
                return std::nullopt;
            }
            struct stat targetStat;
            // stat follows the whole chain, so a dangling or unreachable target is reported here
            // under the link's name rather than later as a missing part.
            if (stat(next.c_str(), &targetStat) != 0) {
                const std::string why =
                    errno == ENOENT ? std::string("does not exist") : "cannot be reached: " + SystemErrorText(errno);
                problem = Problem(next, "is a symbolic link to '" + target.string() + "', which " + why);
                return std::nullopt;
            }
            PushFront(parts, target);
            // A relative target stays based on the link's own folder, because done was not
            // advanced to next: for /a/b pointing to ../c, ".." takes done from /a to /, and the
            // result is /c.
            if (target.is_absolute()) done = "/";
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            problem = Problem(next, "is not a folder");
            return std::nullopt;
        }
        done = next;
    }
    return done.string();
}

// PATH_MAX counts the closing zero byte.
bool PathFitsSystemLimit(const std::string& path, bool) { return path.size() < PATH_MAX; }

int MakeFolders(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Zero on success, also when the folder already exists; otherwise the system error code.
    return ec.value();
}

}  // namespace orvella
