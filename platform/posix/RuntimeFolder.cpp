#include "platform/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace orvella {

namespace {

constexpr off_t kLargestNote = 1 << 16;

// A folder counts only when it is a real folder of this account that nobody
// else may write into: a note read from elsewhere could be planted.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// $XDG_RUNTIME_DIR/orvella, or /run/orvella for root started without a
// session (sudo drops the variable); empty when neither can be had.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        base = runtime;
    else if (geteuid() == 0)
        base = "/run";
    else
        return {};
    const std::string folder = base + "/orvella";
    mkdir(folder.c_str(), 0700);  // an existing one answers EEXIST and is judged below
    return IsPrivateFolder(folder) ? folder : std::string();
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteRuntimeNote(const std::string& name, const std::string& text) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return false;
    const std::string path = folder + "/" + name;
    const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, text);
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadRuntimeNote(const std::string& name) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) return std::nullopt;
    const int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<std::string> note;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size <= kLargestNote) {
        std::string text(static_cast<size_t>(st.st_size), '\0');
        if (read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) note = std::move(text);
    }
    close(fd);
    return note;
}

}  // namespace orvella
