// build/orvella started as a user starts it: a stop signal closes the window
// cleanly, and a run in which the user changed nothing leaves no settings.ini
// beside the program. A copy of the program runs in a folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/posix/SignalHandlers.h"

using namespace orvella::test;
namespace fs = std::filesystem;

TEST(ProgramStart, AStopSignalEndsItCleanlyAndARunWithoutChangesWritesNothing) {
    const fs::path dir = FreshTestFolder("orvella_start");
    fs::copy_file(fs::path(ORVELLA_BUILD_DIR) / "orvella", dir / "orvella");
    const fs::path settings = dir / "settings.ini";

    for (const int signal : {SIGTERM, SIGHUP}) {
        fs::remove(settings);
        const TRunningProgram window = StartProgram({(dir / "orvella").string()});
        // Once the handler is there, the signal waits for the event loop however early it comes.
        ASSERT_TRUE(WaitUntilCatches(static_cast<pid_t>(window.Pid), signal)) << strsignal(signal);
        kill(window.Pid, signal);
        const TProgramResult result = WaitProgram(window);

        EXPECT_EQ(result.ExitStatus, 0) << strsignal(signal) << ": " << result.Stderr;
        EXPECT_FALSE(fs::exists(settings)) << strsignal(signal);
    }
    fs::remove_all(dir);
}
