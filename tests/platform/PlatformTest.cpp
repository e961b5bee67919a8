#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/Exceptions.h"
#include "platform/AtomicFile.h"
#include "platform/DriveIdentity.h"
#include "platform/RawDevice.h"

using namespace orvella;
namespace fs = std::filesystem;

TEST(GeometryForSize, TheNumbersMultiplyToTheSizeAndTheSectorDividesTheGivenOne) {
    const struct {
        uint64_t size;
        uint32_t sector;
        uint32_t expectedSector;
    } cases[] = {{1 << 20, 512, 512}, {1 << 20, 4096, 4096}, {1000, 512, 8}, {31457280, 2048, 2048}, {0, 512, 0}};
    for (const auto& c : cases) {
        const DISK_GEOMETRY g = GeometryForSize(c.size, c.sector);
        EXPECT_EQ(g.BytesPerSector, c.expectedSector) << c.size;
        EXPECT_EQ(static_cast<uint64_t>(g.Cylinders) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector,
                  c.size);
    }
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFileOnFailure) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("orvella_atomic_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string target = (dir / "1.jpg").string();
    { std::ofstream(target) << "an older, longer file"; }
    const uint8_t bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
    WriteFileAtomically(target, bytes, sizeof bytes);
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\xFF\xD8\xFF\xD9", 4));

    fs::create_directories(dir / "2.jpg");  // a folder in the way: the rename fails
    EXPECT_THROW(WriteFileAtomically((dir / "2.jpg").string(), bytes, sizeof bytes), EOSError);
    EXPECT_FALSE(fs::exists(TemporaryNameFor((dir / "2.jpg").string())));
    EXPECT_THROW(WriteFileAtomically((dir / "missing" / "3.jpg").string(), bytes, sizeof bytes), EOSError);
    fs::remove_all(dir);
}

TEST(DriveIdentity, OnlyABlockDeviceSourceCanHoldTheFolder) {
    // An image file holds no file system the folder could live on.
    const fs::path dir = fs::path(::testing::TempDir());
    EXPECT_FALSE(FolderIsOnSourceDrive(dir.string(), (dir / "card.img").string()));
    EXPECT_FALSE(FolderIsOnSourceDrive(dir.string(), "/dev/null"));
}
