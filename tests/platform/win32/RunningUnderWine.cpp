#include "platform/win32/RunningUnderWine.h"

#include <windows.h>

namespace orvella::test {

// Wine's ntdll exports its version; Windows' has no such entry.
bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace orvella::test
