#include "platform/RawDevice.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>

#include "platform/win32/WideText.h"

namespace orvella {

bool IsSourceGoneError(int error) {
    switch (error) {
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE:
        case ERROR_MEDIA_CHANGED:
        case ERROR_FILE_INVALID:  // the volume was dismounted under the open handle
            return true;
        default:
            return false;
    }
}

bool IsNoMediumError(int error) { return error == ERROR_NOT_READY || error == ERROR_NO_MEDIA_IN_DRIVE; }

bool IsAccessDeniedError(int error) { return error == ERROR_ACCESS_DENIED || error == ERROR_PRIVILEGE_NOT_HELD; }

namespace {

// The largest piece one ReadFile is asked for; its count is 32-bit.
constexpr DWORD kLargestRead = 1u << 30;

class TWin32RawDevice : public IRawDevice {
public:
    TWin32RawDevice(HANDLE handle, uint32_t imageSectorSize)
        : handle_(handle), imageSectorSize_(imageSectorSize == 0 ? 512 : imageSectorSize) {}
    ~TWin32RawDevice() override { CloseHandle(handle_); }

    bool GetGeometry(DISK_GEOMETRY& geometry) override {
        uint64_t size = 0;
        int error = 0;
        if (!QueryCurrentSize(size, error)) return false;
        geometry = GeometryForSize(size, SectorSize());
        return geometry.BytesPerSector != 0;
    }

    uint32_t SectorSize() override {
        // A disk or a volume knows its sector; an image file (and a drive
        // that wine maps onto one) answers no disk request and takes the
        // given one.
        ::DISK_GEOMETRY geometry{};
        DWORD returned = 0;
        if (DeviceIoControl(handle_, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &returned,
                            nullptr) &&
            geometry.BytesPerSector != 0)
            return geometry.BytesPerSector;
        return imageSectorSize_;
    }

    bool QueryCurrentSize(uint64_t& size, int& error) override {
        GET_LENGTH_INFORMATION length{};
        DWORD returned = 0;
        if (DeviceIoControl(handle_, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                            nullptr)) {
            size = static_cast<uint64_t>(length.Length.QuadPart);
            isDevice_ = true;
            return true;
        }
        const DWORD lengthError = GetLastError();
        LARGE_INTEGER fileSize{};
        if (GetFileSizeEx(handle_, &fileSize)) {
            size = static_cast<uint64_t>(fileSize.QuadPart);
            return true;
        }
        // Neither a size of a disk nor one of a file: no medium, as far as
        // anyone can tell from here.
        error = static_cast<int>(lengthError);
        return false;
    }

    int64_t ReadAt(uint64_t offset, uint8_t* buffer, size_t length, int& error) override {
        // A disk refuses a read that reaches past its end instead of
        // delivering what is there; asking only for what lies before the end
        // makes it end like a file.
        if (isDevice_) {
            uint64_t size = 0;
            if (QueryCurrentSize(size, error)) {
                if (offset >= size) return 0;
                length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
            }
        }
        size_t done = 0;
        while (done < length) {
            OVERLAPPED at{};
            const uint64_t position = offset + done;
            at.Offset = static_cast<DWORD>(position);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(length - done, kLargestRead));
            DWORD got = 0;
            if (!ReadFile(handle_, buffer + done, ask, &got, &at)) {
                const DWORD readError = GetLastError();
                if (readError == ERROR_HANDLE_EOF) break;
                error = static_cast<int>(readError);
                return -1;
            }
            if (got == 0) break;
            done += got;
        }
        return static_cast<int64_t>(done);
    }

private:
    HANDLE handle_;
    uint32_t imageSectorSize_;
    bool isDevice_ = false;
};

}  // namespace

std::unique_ptr<IRawDevice> OpenRawDevice(const std::string& path, uint32_t imageSectorSize, int& error) {
    // Read-only, always: nothing is ever written to the drive being rescued.
    // Others may go on reading and writing it; a volume in use cannot be
    // opened otherwise.
    const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    // A pipe, a console or a printer port opens too, but holds no drive.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = kErrorNotADriveOrImage;
        return nullptr;
    }
    auto device = std::make_unique<TWin32RawDevice>(handle, imageSectorSize);
    uint64_t size = 0;
    int sizeError = 0;
    device->QueryCurrentSize(size, sizeError);  // learns whether it is a disk; no size is found out later
    return device;
}

}  // namespace orvella
