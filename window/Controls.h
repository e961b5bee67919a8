#pragma once
// The window's controls as the rules see them: named components with a few
// properties. The Qt form implements this over its widgets, a native form
// will do the same over its windows, and the tests over a tree of records.
//
// Contract for every implementation: setting a property from the program
// fires no event of the control; only the user's own clicks and picks do.
// The rules decide themselves when a programmatic change counts as a click.

#include <string>
#include <vector>

namespace orvella {

enum class TControlKind {
    ckForm, ckPanel, ckLabel, ckButton, ckCheckBox, ckRadioGroup, ckGroupBox, ckComboBox,
    ckPageControl, ckTabSheet, ckStatusBar, ckProgressBar, ckImage, ckTimer
};

class IControl {
public:
    virtual ~IControl() = default;

    virtual std::string Name() const = 0;
    virtual TControlKind Kind() const = 0;

    // A status bar's caption is the text of its text panel.
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual std::string Hint() const = 0;
    virtual void SetHint(const std::string& text) = 0;

    // Item texts of a combo box or a radio group.
    virtual std::vector<std::string> Items() const = 0;
    virtual void SetItems(const std::vector<std::string>& items) = 0;
    // Theme icon names, index-aligned with the items (combo boxes only).
    virtual void SetItemIcons(const std::vector<std::string>& iconNames) = 0;
    // The selected item of a combo box or radio group, -1 for none.
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;

    virtual bool Checked() const = 0;
    virtual void SetChecked(bool checked) = 0;
    // A progress bar's position, 0 to 100.
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;

    // A timer's Enabled runs or stops it.
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int width) = 0;

    // Child controls in creation order (the timer is nobody's child).
    virtual std::vector<IControl*> Children() const = 0;
};

}  // namespace orvella
