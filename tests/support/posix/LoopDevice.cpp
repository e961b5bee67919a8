/*
 * Wraps the losetup, mount, umount and mkfs.ext4 programs through RunProgram. TLoopDevice and
 * TMount act in their constructors, remember whether it worked, and undo it in Detach or Unmount,
 * which their destructors call.
 */
#include "support/posix/LoopDevice.h"

#include "support/FileContents.h"
#include "support/RunProgram.h"

namespace orvella::test {

TLoopDevice::TLoopDevice(const std::filesystem::path& image, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {kLosetup, "--find", "--show"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(image.string());
    const TProgramResult attach = RunProgram(argv);
    if (attach.ExitStatus != 0) {
        error_ = attach.Stderr;
        return;
    }
    // losetup --show prints the device path; only the first line is kept.
    device_ = attach.Stdout.substr(0, attach.Stdout.find('\n'));
}

void TLoopDevice::Detach() {
    // Empty after a failed attach or an earlier Detach, so the destructor then does nothing.
    if (device_.empty()) return;
    RunProgram({kLosetup, "--detach", device_});
    device_.clear();
}

TMount::TMount(std::vector<std::string> argv, const std::filesystem::path& point) : point_(point) {
    std::filesystem::create_directories(point);
    argv.push_back(point.string());
    mounted_ = RunProgram(argv).ExitStatus == 0;
}

bool TMount::Unmount() {
    if (!mounted_) return true;
    // Cleared first, so a later call answers true even when this one failed.
    mounted_ = false;
    if (RunProgram({kUmount, point_.string()}).ExitStatus == 0) return true;
    RunProgram({kUmount, "--lazy", point_.string()});
    return false;
}

std::vector<std::string> MountCommand(const std::string& source, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {kMount};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(source);
    return argv;
}

bool MakeExt4Image(const std::filesystem::path& image, uintmax_t size, const std::vector<std::string>& options) {
    WriteSparse(image, size);
    std::vector<std::string> argv = {kMkfsExt4, "-q", "-F"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(image.string());
    return RunProgram(argv).ExitStatus == 0;
}

}  // namespace orvella::test
