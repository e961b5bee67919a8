#include "window/StartupThreadUnit.h"

#include "window/DriveList.h"

namespace orvella {

TStartupThread::TStartupThread(bool createSuspended, TDrivesListed drivesListed)
    : TThread(createSuspended), drivesListed_(std::move(drivesListed)) {}

void TStartupThread::Execute() {
    // A table that cannot be read still hands over an (empty) list, so the
    // window's start button does not stay disabled for good.
    try {
        Drives = EnumerateDrives(AllDrives, Roots);
    } catch (const std::exception&) {
        Drives.clear();
    }
    Synchronize([this] { drivesListed_(Drives); });
}

}  // namespace orvella
