#pragma once
// The name a screen reader reads out for a control. The system names a
// button or a label by its window text, but a combo box's text is its choice
// and a progress bar has none: such a control answers the screen reader's
// question for its accessible object with the system's own object for it,
// which keeps its role, state, value and children, save that its name is the
// one given here.

#include <windows.h>

#include <string>

namespace orvella {

// From now on the window's accessible object carries this name, and a change
// of it is announced. The first call subclasses the window, until it is
// destroyed. An empty name leaves the system's own name.
void SetAccessibleName(HWND window, const std::wstring& name);

}  // namespace orvella
