#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <filesystem>

#include "platform/Shell.h"
#include "platform/win32/WideText.h"

namespace orvella {

namespace {

// The shell may hand a start to components that want COM on the calling
// thread; the updater's worker has none of its own.
class TComOnThisThread {
public:
    TComOnThisThread()
        : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~TComOnThisThread() {
        if (initialised_) CoUninitialize();
    }
    TComOnThisThread(const TComOnThisThread&) = delete;
    TComOnThisThread& operator=(const TComOnThisThread&) = delete;

private:
    bool initialised_;
};

}  // namespace

// The command interpreter runs the script in a hidden console window of its
// own, a process apart from ours, so the script outlives the program, which
// ends right after this call. NOASYNC makes the call return only once the
// start is done, since nothing of this process is left to finish it later.
bool StartScriptHidden(const std::string& scriptPath) {
    const std::filesystem::path script(std::u8string(scriptPath.begin(), scriptPath.end()));
    const std::wstring file = script.wstring();
    const std::wstring folder = script.parent_path().wstring();
    TComOnThisThread com;
    SHELLEXECUTEINFOW start = {};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = file.c_str();
    start.lpDirectory = folder.c_str();
    start.nShow = SW_HIDE;
    return ShellExecuteExW(&start) != FALSE;
}

}  // namespace orvella
