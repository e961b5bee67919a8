#pragma once
// The caption dump: every caption and hint the window's controls show,
// written by component name into an INI file, from which a translator
// prepares the [captions] and [hints] of a new language pack.

#include "base/IniFile.h"
#include "window/Controls.h"

namespace orvella {

// Walks the children of control, last to first and down into each: a
// non-empty hint goes to section "hint", a non-empty caption to section
// "Caption", each under the child's component name. Radio-group items are
// not written; control itself is not.
void DumpControlTexts(IControl& control, TMemIniFile& dump);

}  // namespace orvella
