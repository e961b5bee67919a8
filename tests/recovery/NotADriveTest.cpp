/*
 * Checks that OpenRawVolume refuses a FIFO and /dev/null with orCannotOpen and a fixed error text,
 * and that it returns at once rather than blocking on the FIFO.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "recovery/RawVolume.h"

using namespace orvella;

TEST(OpenRawVolume, AnythingButADriveOrAnImageFileIsRefusedWithoutWaiting) {
    // The process id in the name keeps this FIFO apart from the FIFOs of other test processes that
    // share the temp folder.
    const std::string fifo = ::testing::TempDir() + "/orvella_fifo_" + std::to_string(::getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        TRawVolume volume;
        EXPECT_EQ(OpenRawVolume(path, 512, volume), orCannotOpen) << path;  // a FIFO without a writer must not block
        EXPECT_EQ(volume.OpenErrorText(), "not a drive, a partition or a disk image file") << path;
    }
    unlink(fifo.c_str());
}
