#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Exceptions.h"
#include "recovery/ScanOutcome.h"
#include "recovery/SaverFixture.h"

using namespace orvella;
using namespace orvella::test;
using enum orvella::TSourceFilter;
using enum orvella::TSortMode;
namespace fs = std::filesystem;

namespace {

// The saver's folder as a tiny file system of its own, to run it full.
struct SmallDiskFolder : SaverFolder {
    void TearDown() override {
        // Lazily where something still holds it: no test leaves a mount behind.
        if (!mountPoint.empty() && umount(mountPoint.c_str()) != 0) umount2(mountPoint.c_str(), MNT_DETACH);
        SaverFolder::TearDown();
    }
    std::string mountPoint;
};

}  // namespace

TEST_F(SmallDiskFolder, ADateFolderThatCannotBeMadeEndsTheScanWithTheRealCause) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    // Room for the root, the output folder, one date folder and one picture.
    if (mount("tmpfs", target.c_str(), "tmpfs", 0, "size=4m,nr_inodes=4") != 0)
        GTEST_SKIP() << "cannot mount tmpfs: " << std::strerror(errno);
    mountPoint = target.string();
    fs::create_directories(target / "out");
    const auto card = MixedCard();
    TPictureSaver saver((target / "out").string() + "/", sfAnyPicture, smDay, count);
    Save(saver, card[0]);  // 2014-05-17
    try {
        Save(saver, card[1]);  // 2014-05-06: no inode left for its folder
        ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const EScanFailure& e) {
        EXPECT_EQ(e.Failure().SystemError, ENOSPC) << e.what();
        EXPECT_NE(e.Failure().Path.find("2014-05-06"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count.load(), 1);
}
