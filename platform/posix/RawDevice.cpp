/*
 * Opens a drive or disk image read-only and reads it at byte offsets through IRawDevice, next to
 * helpers that sort errno values into source gone, no medium and access denied. OpenRawDevice
 * accepts only block devices and regular files, and hands the descriptor to TPosixRawDevice, which
 * owns it and closes it. Block devices report their size and sector size by ioctl; images use
 * their file size and the sector size given at open.
 */
#include "platform/RawDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvella {

bool IsSourceGoneError(int error) { return error == ENODEV || error == ENXIO || error == ENOMEDIUM; }

bool IsNoMediumError(int error) { return error == ENOMEDIUM; }

bool IsAccessDeniedError(int error) { return error == EACCES || error == EPERM; }

namespace {

class TPosixRawDevice : public IRawDevice {
public:
    TPosixRawDevice(int fd, bool isBlockDevice, uint32_t imageSectorSize)
        : fd_(fd), isBlockDevice_(isBlockDevice), imageSectorSize_(imageSectorSize == 0 ? 512 : imageSectorSize) {
        // Only a read-ahead hint; its result is ignored.
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    ~TPosixRawDevice() override { close(fd_); }

    bool GetGeometry(DISK_GEOMETRY& geometry) override {
        uint64_t size = 0;
        int error = 0;
        if (!QueryCurrentSize(size, error)) return false;
        geometry = GeometryForSize(size, SectorSize());
        // A geometry with zero bytes per sector counts as a failure.
        return geometry.BytesPerSector != 0;
    }

    uint32_t SectorSize() override {
        if (!isBlockDevice_) return imageSectorSize_;
        int logical = 0;
        // A failed query or an answer that is not positive falls back to 512.
        if (ioctl(fd_, BLKSSZGET, &logical) != 0 || logical <= 0) return 512;
        return static_cast<uint32_t>(logical);
    }

    bool QueryCurrentSize(uint64_t& size, int& error) override {
        if (isBlockDevice_) {
            if (ioctl(fd_, BLKGETSIZE64, &size) == 0) return true;
        } else {
            struct stat st;
            if (fstat(fd_, &st) == 0) {
                size = static_cast<uint64_t>(st.st_size);
                return true;
            }
        }
        // error is set only on failure.
        error = errno;
        return false;
    }

    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) override {
        size_t done = 0;
        while (done < length) {
            // pread leaves the file position alone and may return fewer bytes than asked, so the
            // loop continues from offset+done; an interrupted call is retried.
            const ssize_t n = pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                return -1;
            }
            // The end of the device or file was reached: the count returned can be short, and it
            // is 0 at or past the end.
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

private:
    int fd_;
    bool isBlockDevice_;
    uint32_t imageSectorSize_;
};

}  // namespace

std::unique_ptr<IRawDevice> OpenRawDevice(const std::string& path, uint32_t imageSectorSize, int& error) {
    // Read-only, always: nothing is ever written to the drive being rescued.
    // O_NONBLOCK keeps a FIFO from holding the open until a writer comes;
    // O_NOCTTY keeps a terminal from becoming ours.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
        close(fd);
        return nullptr;
    }
    // FIFOs, character devices, sockets and folders are rejected with kErrorNotADriveOrImage,
    // after closing the descriptor.
    if (!(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) {
        error = kErrorNotADriveOrImage;
        close(fd);
        return nullptr;
    }
    // Reads of a drive or a file should wait for their data as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<TPosixRawDevice>(fd, S_ISBLK(st.st_mode), imageSectorSize);
}

}  // namespace orvella
