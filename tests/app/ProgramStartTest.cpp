// build/orvella started as a user starts it: a first start writes the
// designed settings.ini beside the program, and SIGTERM closes the window
// cleanly. A copy of the program runs in a folder of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella::test;
namespace fs = std::filesystem;

TEST(ProgramStart, AFirstStartWritesTheSettingsAndSigtermEndsItCleanly) {
    const fs::path dir = FreshTestFolder("orvella_start");
    fs::copy_file(fs::path(ORVELLA_BUILD_DIR) / "orvella", dir / "orvella");
    const fs::path settings = dir / "settings.ini";

    const TRunningProgram window = StartProgram({(dir / "orvella").string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(settings) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the event loop runs
    kill(window.Pid, SIGTERM);
    const TProgramResult result = WaitProgram(window);

    EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
    std::ifstream in(settings, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\n\r\n");
    fs::remove_all(dir);
}
