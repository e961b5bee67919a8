#include "platform/Console.h"

#include <signal.h>
#include <unistd.h>

namespace orvella {

namespace {

volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }

}  // namespace

void PrepareConsole() { signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// SA_RESETHAND gives the default action back after the first signal. A
// closed terminal (SIGHUP) stops the scan as Ctrl-C does: the pictures found
// so far are flushed and the report is written (to wherever the output goes).
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

bool ErrorOutputIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace orvella
