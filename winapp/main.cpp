// orvella.exe: the window. Disk image files named on the command line join
// the drive list after the drives, the first of them selected, as in the Qt
// window.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"

#include "winapp/Win32MainThreadDispatcher.h"
#include "winapp/uMainForm.h"

using namespace orvella;

namespace {

// The arguments after the program's own name, in UTF-8. Switches are no
// image files; a name that cannot be examined is left out by the drive list.
std::vector<std::string> ImageFilesFromCommandLine() {
    std::vector<std::string> images;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) return images;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument.empty() || (argument.size() > 1 && argument[0] == L'-')) continue;
        images.push_back(Utf8FromWide(argument));
    }
    LocalFree(arguments);
    return images;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The folder picker's new dialog style needs OLE on this thread.
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    TfrmMain form(ImageFilesFromCommandLine());
    form.FormCreate();
    form.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_SYSCHAR && form.SelectTabByMnemonic(static_cast<wchar_t>(message.wParam))) continue;
        if (form.Handle() != nullptr && IsDialogMessageW(form.Handle(), &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    InstallWin32MainThreadDispatcher().Close();
    // A scan that did not stop in time is left to end with the process.
    if (form.WorkerAlive()) {
        std::fflush(nullptr);
        ExitProcess(0);
    }
    OleUninitialize();
    return 0;
}
