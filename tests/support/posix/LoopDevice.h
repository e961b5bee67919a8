#pragma once
// Real block devices and mounts for the tests that need them (root only),
// held by guards: however a test ends, through an ASSERT that leaves early or
// an exception, the guard's destructor unmounts or detaches. Guards declared
// in order of use are undone innermost first: a mount before the device
// under it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvella::test {

inline const char* const kLosetup = "/usr/sbin/losetup";
inline const char* const kMkfsExt4 = "/usr/sbin/mkfs.ext4";
inline const char* const kMount = "/usr/bin/mount";
inline const char* const kUmount = "/usr/bin/umount";

// A loop device over an image file for the guard's life.
class TLoopDevice {
public:
    // losetup chooses the free device and attaches to it in one step, so two
    // tests, or a test and another program, attaching at the same moment
    // never get the same device. options go before the image ("-r", "-P").
    explicit TLoopDevice(const std::filesystem::path& image, const std::vector<std::string>& options = {});
    ~TLoopDevice() { Detach(); }
    TLoopDevice(const TLoopDevice&) = delete;
    TLoopDevice& operator=(const TLoopDevice&) = delete;

    // Whether the machine had a device to give; Error says why not.
    explicit operator bool() const { return !device_.empty(); }
    const std::string& Device() const { return device_; }
    const std::string& Error() const { return error_; }
    // Detaches now rather than at the end.
    void Detach();

private:
    std::string device_, error_;
};

// A mount for the guard's life.
class TMount {
public:
    // Runs a mounting command with point added as its last argument (the
    // folder is made first); the mount is undone only if the command worked.
    TMount(std::vector<std::string> argv, const std::filesystem::path& point);
    ~TMount() { Unmount(); }
    TMount(const TMount&) = delete;
    TMount& operator=(const TMount&) = delete;

    explicit operator bool() const { return mounted_; }
    // Unmounts now rather than at the end. When something still holds the
    // file system it is detached lazily, so that the guard never leaves a
    // mount behind, and the answer is false.
    bool Unmount();

private:
    std::filesystem::path point_;
    bool mounted_ = false;
};

// The mount command for source with options before it ("-o", "ro").
std::vector<std::string> MountCommand(const std::string& source, const std::vector<std::string>& options = {});

// A sparse image file of size bytes holding an empty ext4 file system;
// options go to mkfs. False when mkfs fails.
bool MakeExt4Image(const std::filesystem::path& image, uintmax_t size, const std::vector<std::string>& options = {});

}  // namespace orvella::test
