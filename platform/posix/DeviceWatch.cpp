#include "platform/DeviceWatch.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

namespace orvella {

namespace {

// The kernel's own device events, the ones udev itself listens to. They
// come without a udev daemon too, which a live system or a container may not
// run, and they tell of a loop device being attached, which no /dev entry
// shows (the node exists before and after).
int OpenKernelEvents() {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's group
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where the kernel's events cannot be had (another network namespace),
// device nodes coming and going in /dev still tell of cards and disks.
int OpenDevFolderWatch() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (::inotify_add_watch(fd, "/dev", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a kernel event is about a block device: "ACTION@DEVPATH\0KEY=VALUE\0...".
bool IsBlockEvent(const char* message, size_t length) {
    const std::string_view text(message, length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(start, end - start) == "SUBSYSTEM=block") return true;
        start = end + 1;
    }
    return false;
}

// Reads what is waiting; answers whether any of it concerns drives.
bool DrainKernelEvents(int fd) {
    bool relevant = false;
    char message[8192];
    for (;;) {
        const ssize_t got = ::recv(fd, message, sizeof message, 0);
        if (got <= 0) return relevant;
        if (IsBlockEvent(message, static_cast<size_t>(got))) relevant = true;
    }
}

bool DrainFolderEvents(int fd) {
    bool any = false;
    alignas(inotify_event) char events[4096];
    while (::read(fd, events, sizeof events) > 0) any = true;
    return any;
}

// A card's partitions arrive one after the other; one look at the table after the burst.
constexpr int kSettleMilliseconds = 150;

}  // namespace

struct TDeviceWatch::TState {
    std::function<void()> Changed;
    int Kernel = -1, Folder = -1, Stop = -1;
    std::thread Thread;

    void Run() {
        pollfd fds[3] = {{Stop, POLLIN, 0}, {Kernel, POLLIN, 0}, {Folder, POLLIN, 0}};
        bool pending = false;
        for (;;) {
            const int ready = ::poll(fds, 3, pending ? kSettleMilliseconds : -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || (fds[0].revents & POLLIN) != 0) return;
            if (ready == 0) {
                pending = false;
                Changed();
                continue;
            }
            if (Kernel >= 0 && (fds[1].revents & POLLIN) != 0 && DrainKernelEvents(Kernel)) pending = true;
            if (Folder >= 0 && (fds[2].revents & POLLIN) != 0 && DrainFolderEvents(Folder)) pending = true;
        }
    }
};

TDeviceWatch::TDeviceWatch(std::function<void()> changed) : state_(std::make_unique<TState>()) {
    state_->Changed = std::move(changed);
    state_->Kernel = OpenKernelEvents();
    state_->Folder = OpenDevFolderWatch();
    if (!Active()) return;
    state_->Stop = ::eventfd(0, EFD_CLOEXEC);
    if (state_->Stop < 0) return;
    state_->Thread = std::thread([state = state_.get()] { state->Run(); });
}

TDeviceWatch::~TDeviceWatch() {
    if (state_->Thread.joinable()) {
        const uint64_t one = 1;
        static_cast<void>(::write(state_->Stop, &one, sizeof one));
        state_->Thread.join();
    }
    for (const int fd : {state_->Kernel, state_->Folder, state_->Stop})
        if (fd >= 0) ::close(fd);
}

bool TDeviceWatch::Active() const { return state_->Kernel >= 0 || state_->Folder >= 0; }

}  // namespace orvella
