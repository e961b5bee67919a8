/*
 * Writes a language pack's hints, captions and radio-group items into a tree of controls by
 * component name. ApplyCaptions handles each child and then recurses into it, so one call on the
 * root updates the whole window. RadioGroupItems reads the numbered item keys, and
 * ApplyRadioGroupItems swaps them in while keeping the selection.
 */
#include "window/ApplyCaptions.h"

#include <algorithm>

namespace orvella {

namespace {

// The texts a pack gives a radio group, in item order.
std::vector<std::string> RadioGroupItems(const std::string& name, const TTextTable& captions) {
    std::vector<std::string> items;
    // Numbering starts at 1 and stops at the first missing key: with _items_1, _items_2 and
    // _items_4 present, only two items are read.
    for (int n = 1;; ++n) {
        const std::string* item = FindText(captions, name + "_items_" + std::to_string(n));
        if (item == nullptr) return items;
        items.push_back(*item);
    }
}

void ApplyRadioGroupItems(IControl& group, const TTextTable& captions) {
    const std::vector<std::string> items = RadioGroupItems(group.Name(), captions);
    // Keeps the selection inside the new list: index 5 with 3 items becomes 2; with no items it
    // becomes -1, and -1 stays -1.
    const int selected = std::min(group.ItemIndex(), static_cast<int>(items.size()) - 1);
    group.SetItems(items);
    group.SetItemIndex(selected);
}

}  // namespace

bool HasHint(TControlKind kind) { return kind != TControlKind::ckTimer; }

bool HasCaption(TControlKind kind) {
    switch (kind) {
        case TControlKind::ckLabel:
        case TControlKind::ckButton:
        case TControlKind::ckCheckBox:
        case TControlKind::ckGroupBox:
        case TControlKind::ckRadioGroup:
        case TControlKind::ckTabSheet:
        case TControlKind::ckPanel:
            return true;
        default:
            return false;
    }
}

void ApplyCaptions(IControl& control, const TTextTable& captions, const TTextTable& hints) {
    const std::vector<IControl*> children = control.Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        IControl& c = **child;
        const std::string name = c.Name();
        if (HasHint(c.Kind()))
            if (const std::string* hint = FindText(hints, name)) c.SetHint(ExpandLineBreaks(*hint));
        if (HasCaption(c.Kind()))
            if (const std::string* caption = FindText(captions, name)) c.SetCaption(ExpandLineBreaks(*caption));
        if (c.Kind() == TControlKind::ckRadioGroup) ApplyRadioGroupItems(c, captions);
        ApplyCaptions(c, captions, hints);
    }
}

}  // namespace orvella
