#include "platform/Shell.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/Privilege.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace {

// ShellExecuteW answers a value above 32 when it started something.
bool ShellOpen(const std::string& target) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", WideFromUtf8(target).c_str(), nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}


}  // namespace

bool OpenFolderInDesktop(const std::string& folder) { return ShellOpen(folder); }

bool OpenAddressInDesktop(const std::string& address) { return ShellOpen(address); }

// The desktop's programs run as the user who started this program already.
bool StartDesktopHelper(const std::vector<std::string>& argv) { return StartDetached(argv); }

bool PowerOffComputer() {
    bool wasEnabled = false;
    SetProcessPrivilege("SeShutdownPrivilege", true, wasEnabled);
    return ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE | EWX_POWEROFF, 0) != 0;
}

bool StartDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<std::wstring> arguments;
    for (const std::string& argument : argv) arguments.push_back(WideFromUtf8(argument));
    std::wstring commandLine = CommandLineFor(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No handles inherited: the drive being scanned stays ours alone.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace orvella
