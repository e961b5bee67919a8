#pragma once
// A language's texts written into the window's controls by component name,
// and what each kind of control carries.

#include "i18n/TextTable.h"
#include "window/Controls.h"

namespace orvella {

// Every control but the timer shows a tool tip.
bool HasHint(TControlKind kind);
// Labels, buttons, check boxes, group boxes, radio groups, tab sheets and panels.
bool HasCaption(TControlKind kind);

// Walks the children of control, last to first and down into each: a child
// named in hints takes that hint, one named in captions that caption (each
// "#13#" a line break); a radio group takes its items from the keys
// name_items_1, name_items_2, ... up to the first one missing, keeping its
// selection, lowered to its last item when fewer remain. A child without a
// key keeps its text; control itself is not changed.
void ApplyCaptions(IControl& control, const TTextTable& captions, const TTextTable& hints);

}  // namespace orvella
