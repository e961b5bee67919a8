/*
 * Dumps the non-empty hints and captions of a control tree to INI sections by component name,
 * using ApplyCaptions' kind tests so only texts a pack can set are written.
 */
#include "window/CaptionDump.h"

#include "window/ApplyCaptions.h"

namespace orvella {

void DumpControlTexts(IControl& control, TMemIniFile& dump) {
    const std::vector<IControl*> children = control.Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        IControl& c = **child;
        if (HasHint(c.Kind()) && !c.Hint().empty()) dump.WriteString("hint", c.Name(), c.Hint());
        if (HasCaption(c.Kind()) && !c.Caption().empty()) dump.WriteString("Caption", c.Name(), c.Caption());
        DumpControlTexts(c, dump);
    }
}

}  // namespace orvella
