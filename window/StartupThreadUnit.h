#pragma once
// TStartupThread: lists the drives off the main thread, then hands the list
// to the window in one synchronised call.

#include <functional>
#include <vector>

#include "base/Thread.h"
#include "platform/DriveTable.h"

namespace orvella {

class TStartupThread : public TThread {
public:
    using TDrivesListed = std::function<void(const std::vector<TDriveEntry>&)>;
    TStartupThread(bool createSuspended, TDrivesListed drivesListed);

    bool AllDrives = true;
    TDriveTableRoots Roots;  // where the drive table is read from
    std::vector<TDriveEntry> Drives;

protected:
    void Execute() override;

private:
    TDrivesListed drivesListed_;
};

}  // namespace orvella
