// build/orvella started as a user starts it: a first start writes nothing
// while it starts, a stop signal closes the window cleanly, and the settings
// it picked are written then, beside the program. A copy of the program runs
// in a folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "support/posix/SignalHandlers.h"

using namespace orvella::test;
namespace fs = std::filesystem;

TEST(ProgramStart, AStopSignalEndsItCleanlyAndTheSettingsAreWrittenAtTheEnd) {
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
        std::ifstream in(settings, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n")
            << strsignal(signal);
    }
    fs::remove_all(dir);
}
