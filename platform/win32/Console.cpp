#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <io.h>

#include "platform/win32/WideText.h"

namespace orvella {

namespace {

std::atomic<bool> g_stopRequested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            // The second one is left to the system, which ends the program.
            return g_stopRequested.exchange(true) ? FALSE : TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void PrepareConsole() {
    // The streams stay in text mode, where the C runtime ends each line with
    // CR LF; the console is told that the bytes are UTF-8.
    SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(std::wstring(wide[i])));
    LocalFree(wide);
    return arguments;
}

void InstallStopHandlers() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StopRequested() { return g_stopRequested.load(); }

bool ErrorOutputIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace orvella
