#pragma once
// The main window's controls as designed: names, kinds, places, sizes and
// texts, the same as the Qt form's uMainForm.ui. Places are in pixels,
// relative to the control's parent; a tab sheet's origin is the top left of
// the page control's display area.

#include <cstdint>
#include <vector>

#include "window/Controls.h"

namespace orvella {

enum TLabelAlign : uint8_t { laLeft, laRight, laBottom };

struct TDesignedControl {
    const char* Name;
    TControlKind Kind;
    const char* Parent;  // nullptr: the form itself, or nobody (the timer)
    int Left, Top, Width, Height;
    const char* Caption;
    const char* Hint;
    bool Visible;
    bool Enabled;
    TLabelAlign Align;
    bool WordWrap;
};

// In creation order, every parent before its children.
const std::vector<TDesignedControl>& DesignedControls();

// The window's client area.
inline constexpr int kFormWidth = 719;
inline constexpr int kFormHeight = 458;
inline constexpr int kStatusBarHeight = 25;
inline constexpr int kStatusProgressPanelWidth = 100;
// Character heights in pixels.
inline constexpr int kFormFontPixels = 16;
inline constexpr int kSelectorFontPixels = 15;
// The radio group's items, and the one selected as designed.
const std::vector<const char*>& DesignedSortItems();
inline constexpr int kDesignedSortIndex = 2;

}  // namespace orvella
