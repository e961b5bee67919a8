#pragma once
// The window's controls, seen through the rules' interface: one adapter per
// named Win32 control. Setting a property sends the control's own message,
// which fires no notification of the kind the form handles as a click; the
// rules decide what counts as a click.

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winapp/FormLayout.h"
#include "window/Controls.h"

namespace orvella {

class TWin32Controls;

class TWin32Control : public IControl {
public:
    TWin32Control(std::string name, TControlKind kind, TWin32Controls& owner);

    std::string Name() const override { return name_; }
    TControlKind Kind() const override { return kind_; }
    std::string Caption() const override;
    void SetCaption(const std::string& text) override;
    // A button's, check box's or tab's caption with its Alt+letter mark, as
    // WithMnemonics gives it; the system underlines the marked letter.
    void SetMarkedCaption(const std::string& marked);
    // The caption as the control holds it, with its mark.
    std::string MarkedCaption() const;
    std::string Hint() const override { return hint_; }
    void SetHint(const std::string& text) override;
    std::vector<std::string> Items() const override;
    void SetItems(const std::vector<std::string>& items) override;
    // Each name is a path the shell is asked for its small icon (a drive
    // root, an image file); an empty name gets the folder icon.
    void SetItemIcons(const std::vector<std::string>& iconNames) override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    bool Checked() const override;
    void SetChecked(bool checked) override;
    int Position() const override;
    void SetPosition(int position) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    int Width() const override;
    void SetWidth(int width) override;
    std::vector<IControl*> Children() const override;

    HWND Handle = nullptr;
    std::vector<TWin32Control*> LogicalChildren;
    std::vector<HWND> RadioButtons;  // a radio group's items, in order
    COLORREF TextColor = RGB(0, 0, 0);
    COLORREF BackColor = RGB(240, 240, 240);  // panels and tab sheets
    HBRUSH BackBrush = nullptr;               // of BackColor, owned
    TLabelAlign Align = laLeft;
    bool WordWrap = false;
    int TabIndex = -1;     // a tab sheet's place in the page control

    ~TWin32Control() override;

    // Lays a radio group's items out again inside its frame, after it moved or grew.
    void ArrangeRadioButtons();

private:
    bool IsDriveCombo() const { return Handle != nullptr && name_ == "cbbRecoverDrive"; }
    bool TakesMnemonic() const;
    // Writes the text as the control is to hold it.
    void Show(const std::string& text);
    // What a screen reader reads out for the control: its caption, else its
    // hint; given again whenever either changes, so that it follows the language.
    void ShowAccessibleName();

    std::string name_;
    TControlKind kind_;
    TWin32Controls& owner_;
    std::string hint_;
    std::string statusText_;  // the status bar's text panel
    bool timerRunning_ = false;
};

// The named controls of one form.
class TWin32Controls {
public:
    TWin32Control& Add(const std::string& name, TControlKind kind);
    // Raises an error for a name the form does not have.
    TWin32Control& Find(const std::string& name);
    // The control a window belongs to (a radio button: its group), or null.
    static TWin32Control* FromHandle(HWND window);
    static void Attach(HWND window, TWin32Control& control);
    const std::vector<TWin32Control*>& All() const { return order_; }

    HWND Form = nullptr;
    HWND Tooltip = nullptr;
    HWND Tabs = nullptr;
    HFONT FormFont = nullptr;
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr int kTimerInterval = 1000;

private:
    std::map<std::string, std::unique_ptr<TWin32Control>> controls_;
    std::vector<TWin32Control*> order_;
};

}  // namespace orvella
