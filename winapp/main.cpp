// orvella.exe: the window. It takes no arguments.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdio>

#include "winapp/Win32MainThreadDispatcher.h"
#include "winapp/uMainForm.h"

using namespace orvella;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The folder picker's new dialog style needs OLE on this thread.
    OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_USEREX_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    TfrmMain form;
    form.FormCreate();
    form.Show();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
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
