// The raw device on Windows, through a drive letter whose device is an image
// file: what wine can show of a memory card read as \\.\Q:.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/RawDevice.h"
#include "platform/win32/TestDrive.h"
#include "recovery/RawVolume.h"

using namespace orvella;
using namespace orvella::test;

TEST(RawDeviceWin32, AMappedDriveLetterReadsItsImageFromFirstToLastByte) {
    const size_t size = 3 * 1024 * 1024 + 1000;  // no whole number of sectors
    const std::vector<uint8_t> image = WriteTestDriveImage(size);
    int error = 0;
    const auto device = OpenRawDevice(TestDriveDevice(), 512, error);
    ASSERT_NE(device, nullptr) << "error " << error;

    orvella::DISK_GEOMETRY g;
    ASSERT_TRUE(device->GetGeometry(g));
    // The geometry's product must equal the image's exact byte count even though it is no whole
    // number of 512-byte sectors.
    EXPECT_EQ(static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector, size);
    EXPECT_EQ(device->SectorSize(), 512u) << "an image answers no disk request; the given sector size counts";

    const struct {
        uint64_t offset;
        size_t length;
        int64_t delivered;
    } reads[] = {{0, 4096, 4096}, {1024 * 1024 + 3, 70000, 70000}, {size - 100, 512, 100}, {size, 512, 0},
                 {size + 4096, 512, 0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.offset);
        // The buffer is prefilled with 0xEE, and only the delivered bytes are compared with the
        // image.
        std::vector<uint8_t> buffer(r.length, 0xEE);
        EXPECT_EQ(device->ReadAt(r.offset, buffer.data(), r.length, error), r.delivered);
        if (r.delivered > 0) {
            EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + r.delivered, image.begin() + r.offset));
        }
    }
}

TEST(RawDeviceWin32, OpenRawVolumeTellsADriveFromWhatIsNone) {
    WriteTestDriveImage(64 * 1024);
    TRawVolume volume;
    // The 64 KiB test drive opens and its size reaches the geometry.
    EXPECT_EQ(OpenRawVolume(TestDriveDevice(), 512, volume), orOpened);
    EXPECT_EQ(volume.Geometry.Cylinders * volume.Geometry.BytesPerSector, 64 * 1024);

    // The console's null device and a pipe open as files do, but hold no drive.
    const std::wstring pipeName = L"\\\\.\\pipe\\orvella-test-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 2, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string pipePath(pipeName.begin(), pipeName.end());
    for (const std::string& path : {std::string("NUL"), pipePath}) {
        EXPECT_EQ(OpenRawVolume(path, 512, volume), orCannotOpen) << path;
        EXPECT_EQ(volume.OpenErrorText(), "not a drive, a partition or a disk image file") << path;
    }
    CloseHandle(pipe);

    // Drive A: is taken to be absent, so opening fails with a non-zero system error and an error
    // text.
    EXPECT_EQ(OpenRawVolume("\\\\.\\" + std::string(1, 'A') + ":", 512, volume), orCannotOpen) << "no drive A:";
    EXPECT_NE(volume.OpenError, 0);
    EXPECT_FALSE(volume.OpenErrorText().empty());
}

TEST(RawDeviceWin32, ErrorsOfADriveWithoutMediumAndOfOneThatIsGone) {
    // ERROR_NOT_READY counts both as no medium and as a source that is gone, so the two checks
    // overlap on it.
    EXPECT_TRUE(IsNoMediumError(ERROR_NOT_READY));
    EXPECT_TRUE(IsNoMediumError(ERROR_NO_MEDIA_IN_DRIVE));
    EXPECT_FALSE(IsNoMediumError(ERROR_FILE_NOT_FOUND));
    for (const int gone : {ERROR_DEVICE_NOT_CONNECTED, ERROR_NOT_READY, ERROR_DEV_NOT_EXIST})
        EXPECT_TRUE(IsSourceGoneError(gone)) << gone;
    EXPECT_FALSE(IsSourceGoneError(ERROR_CRC)) << "a bad sector is damage; the rescue reads around it";
}
