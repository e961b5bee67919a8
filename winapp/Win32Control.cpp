/*
 * Carries out each control of the Win32 main window behind one kind-neutral interface: a
 * TWin32Control holds its name, kind and handle and turns captions, items, selection, checks,
 * progress, enabling and visibility into the messages its kind understands, doing nothing where a
 * call doesn't fit the kind. Tab sheets have no window; their text lives in the owner's tab
 * control at TabIndex, and the timer kind drives the form's timer. TWin32Controls owns the
 * controls by name, keeps their order of adding, and links each window back to its control through
 * GWLP_USERDATA. A change of caption or hint also renews the accessible name.
 */
#include "winapp/Win32Control.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <stdexcept>

#include "platform/win32/WideText.h"
#include "winapp/AccessibleName.h"
#include "window/Mnemonics.h"

namespace orvella {

namespace {

// The buffer holds one more unit for the NUL that GetWindowTextW writes; the string is then cut to
// the count it returns, so a window without text gives an empty string.
std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// A combo box's list opens as wide as its longest item, with room for a
// small icon and a scroll bar: a drive's mount point and its system mark are
// read there, not cut off. It never opens narrower than the box.
void FitDroppedWidth(HWND combo, const std::vector<std::wstring>& texts) {
    HDC dc = GetDC(combo);
    if (dc == nullptr) return;
    // The control's own font is selected so the extents match what the list draws; the old object
    // goes back before the DC is released.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    LONG widest = 0;
    for (const std::wstring& text : texts) {
        SIZE extent{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent)) widest = std::max(widest, extent.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(combo, dc);
    // With, say, a 16-pixel small icon, a 17-pixel scroll bar and 2-pixel edges, room is 16 + 17 +
    // 8 + 8 = 49 pixels beyond the widest text.
    const int room = GetSystemMetrics(SM_CXSMICON) + GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXEDGE) + 8;
    // A ComboBoxEx leaves the list to the combo box inside it.
    const HWND inner = reinterpret_cast<HWND>(SendMessageW(combo, CBEM_GETCOMBOCONTROL, 0, 0));
    SendMessageW(inner != nullptr ? inner : combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + room), 0);
}

// The place of a window in its parent's client area.
RECT PlaceInParent(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The shell's small-icon index for a path, or for a folder when the path is
// empty or unknown to the shell.
int ShellIconIndex(const std::string& path) {
    SHFILEINFOW info{};
    if (!path.empty() &&
        SHGetFileInfoW(WideFromUtf8(path).c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON) != 0)
        return info.iIcon;
    // For an empty path the shell is asked about a folder; for a path it doesn't know, about a
    // plain file of that name. SHGFI_USEFILEATTRIBUTES keeps this second call off the disk, and if
    // it fails too, the zeroed info gives index 0.
    const DWORD attributes = path.empty() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const std::wstring name = path.empty() ? L"folder" : WideFromUtf8(path);
    SHGetFileInfoW(name.c_str(), attributes, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
    return info.iIcon;
}

}  // namespace

// owner_ is a reference, so the collection must outlive every control it adds.
TWin32Control::TWin32Control(std::string name, TControlKind kind, TWin32Controls& owner)
    : name_(std::move(name)), kind_(kind), owner_(owner) {}

TWin32Control::~TWin32Control() {
    if (BackBrush != nullptr) DeleteObject(BackBrush);
}

// Buttons, check boxes and tabs draw a '&' as the mark of their Alt+letter.
bool TWin32Control::TakesMnemonic() const {
    return kind_ == TControlKind::ckButton || kind_ == TControlKind::ckCheckBox || kind_ == TControlKind::ckTabSheet;
}

std::string TWin32Control::Caption() const {
    // A status bar's text is kept in statusText_ rather than as window text, and SetCaption
    // repaints the bar to show it.
    if (kind_ == TControlKind::ckStatusBar) return statusText_;
    const std::string shown = MarkedCaption();
    // The mark is no part of the caption.
    return TakesMnemonic() ? WithoutMnemonic(shown) : shown;
}

void TWin32Control::SetCaption(const std::string& text) {
    if (kind_ == TControlKind::ckStatusBar) {
        statusText_ = text;
        InvalidateRect(Handle, nullptr, TRUE);
        ShowAccessibleName();
        return;
    }
    std::string shown = text;
    // Each '&' is doubled so it shows as itself: "Photos & videos" becomes "Photos && videos" and
    // no letter is underlined. SetMarkedCaption is the way to show a caption together with its
    // mark.
    if (TakesMnemonic()) {
        shown.clear();
        for (char c : text) shown += c == '&' ? std::string("&&") : std::string(1, c);
    }
    Show(shown);
    ShowAccessibleName();
}

void TWin32Control::SetMarkedCaption(const std::string& marked) {
    if (TakesMnemonic()) Show(marked);
}

void TWin32Control::ShowAccessibleName() {
    // The form is named by its title already.
    if (Handle == nullptr || kind_ == TControlKind::ckForm) return;
    // A combo box's window text is its choice, not its caption.
    const std::string caption = kind_ == TControlKind::ckComboBox ? std::string() : Caption();
    // The caption names the control, and the hint does so only when there is no caption:
    // cbbRecoverDrive, with no caption, is read as "Select a drive to recover". An empty result
    // leaves the system's own name.
    const std::wstring name = WideFromUtf8(caption.empty() ? hint_ : caption);
    SetAccessibleName(Handle, name);
    // The drive list hands the focus to the box inside it, which a reader then asks.
    if (IsDriveCombo())
        SetAccessibleName(reinterpret_cast<HWND>(SendMessageW(Handle, CBEM_GETCOMBOCONTROL, 0, 0)), name);
}

std::string TWin32Control::MarkedCaption() const {
    if (kind_ == TControlKind::ckTabSheet) {
        wchar_t buffer[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 255;
        SendMessageW(owner_.Tabs, TCM_GETITEMW, static_cast<WPARAM>(TabIndex), reinterpret_cast<LPARAM>(&item));
        return Utf8FromWide(buffer);
    }
    if (Handle == nullptr) return {};
    return Utf8FromWide(WindowText(Handle));
}

void TWin32Control::Show(const std::string& text) {
    if (kind_ == TControlKind::ckTabSheet) {
        std::wstring wide = WideFromUtf8(text);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = wide.data();
        // The tab control copies the text during this call, so the local wide string may end right
        // after it.
        SendMessageW(owner_.Tabs, TCM_SETITEMW, static_cast<WPARAM>(TabIndex), reinterpret_cast<LPARAM>(&item));
        return;
    }
    if (Handle == nullptr) return;
    SetWindowTextW(Handle, WideFromUtf8(text).c_str());
    // Labels paint themselves and a panel shows no caption: both repaint whole.
    if (kind_ == TControlKind::ckLabel) InvalidateRect(Handle, nullptr, TRUE);
}

// The tool tip asks the form for the text when it shows, so only the text changes here.
void TWin32Control::SetHint(const std::string& text) {
    hint_ = text;
    ShowAccessibleName();
}

std::vector<std::string> TWin32Control::Items() const {
    std::vector<std::string> items;
    if (kind_ == TControlKind::ckRadioGroup) {
        for (HWND button : RadioButtons) items.push_back(Utf8FromWide(WindowText(button)));
    } else if (IsDriveCombo()) {
        // ComboBoxEx items are read with CBEM_GETITEMW, up to 519 units each; longer texts come
        // back cut.
        const auto count = SendMessageW(Handle, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            wchar_t buffer[520] = {};
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_TEXT;
            item.iItem = i;
            item.pszText = buffer;
            item.cchTextMax = 519;
            SendMessageW(Handle, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            items.push_back(Utf8FromWide(buffer));
        }
    } else if (kind_ == TControlKind::ckComboBox) {
        const auto count = SendMessageW(Handle, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const auto length = SendMessageW(Handle, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            // A failed length query (CB_ERR, which is negative) counts as zero, giving an empty
            // item rather than a huge buffer.
            std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
            SendMessageW(Handle, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
            items.push_back(Utf8FromWide(text));
        }
    }
    return items;
}

void TWin32Control::SetItems(const std::vector<std::string>& items) {
    if (IsDriveCombo()) {
        SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
        std::vector<std::wstring> texts;
        for (size_t i = 0; i < items.size(); ++i) {
            std::wstring text = WideFromUtf8(items[i]);
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_TEXT;
            item.iItem = static_cast<INT_PTR>(i);
            item.pszText = text.data();
            SendMessageW(Handle, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
            texts.push_back(std::move(text));
        }
        FitDroppedWidth(Handle, texts);
        SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    if (kind_ == TControlKind::ckComboBox) {
        SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
        for (const std::string& item : items)
            SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(item).c_str()));
        SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    // From here on only a radio group is rebuilt. The kept selection is lowered to fit: index 3
    // with two new items gives min(3, 1) = 1, and an empty list gives -1, so nothing is checked.
    if (kind_ != TControlKind::ckRadioGroup) return;
    // The selection stays, lowered to the last item when fewer remain.
    const int selected = std::min(ItemIndex(), static_cast<int>(items.size()) - 1);
    // Read before the old buttons go, so the new ones take over the group's state.
    const bool visible = Visible(), enabled = Enabled();
    for (HWND button : RadioButtons) DestroyWindow(button);
    RadioButtons.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        // Only the first button starts a group and takes a tab stop, so the set is one stop that
        // the arrow keys move within; BS_RADIOBUTTON leaves checking to SetItemIndex.
        const DWORD style = WS_CHILD | BS_RADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0) |
                            (visible ? WS_VISIBLE : 0) | (enabled ? 0 : WS_DISABLED);
        // The buttons are siblings of the group in its parent window, with a placeholder size that
        // ArrangeRadioButtons replaces.
        HWND button = CreateWindowExW(0, WC_BUTTONW, WideFromUtf8(items[i]).c_str(), style, 0, 0, 10, 10, GetParent(Handle),
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(owner_.FormFont), FALSE);
        // A button's user data points at the group, so FromHandle on a button gives the group's
        // control.
        TWin32Controls::Attach(button, *this);
        // Above the group's frame, which would otherwise paint over it.
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        RadioButtons.push_back(button);
    }
    ArrangeRadioButtons();
    InvalidateRect(Handle, nullptr, TRUE);
    SetItemIndex(selected);
}

// One row per item, evenly spread under the caption, as the Qt form does.
void TWin32Control::ArrangeRadioButtons() {
    if (RadioButtons.empty()) return;
    const RECT box = PlaceInParent(Handle);
    const int top = 24;
    const int count = static_cast<int>(RadioButtons.size());
    // A group of the designed 692 by 129 with four items gives (129 - 24 - 4) / 4 = 25: rows at
    // 24, 49, 74 and 99 below its top, each 692 - 24 = 668 wide. The floor of 1 keeps rows
    // positive in a box too short.
    const int rowHeight = std::max(1, (static_cast<int>(box.bottom - box.top) - top - 4) / count);
    for (int i = 0; i < count; ++i)
        SetWindowPos(RadioButtons[static_cast<size_t>(i)], nullptr, box.left + 12, box.top + top + i * rowHeight,
                     box.right - box.left - 24, rowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32Control::SetItemIcons(const std::vector<std::string>& iconNames) {
    if (!IsDriveCombo()) return;
    SHFILEINFOW info{};
    const auto images =
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    if (images != 0) SendMessageW(Handle, CBEM_SETIMAGELIST, 0, static_cast<LPARAM>(images));
    const auto count = static_cast<size_t>(SendMessageW(Handle, CB_GETCOUNT, 0, 0));
    // Only items that exist and have a name get an icon, so this has effect only once SetItems has
    // filled the list.
    for (size_t i = 0; i < count && i < iconNames.size(); ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = static_cast<INT_PTR>(i);
        item.iImage = item.iSelectedImage = ShellIconIndex(iconNames[i]);
        SendMessageW(Handle, CBEM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

int TWin32Control::ItemIndex() const {
    if (kind_ == TControlKind::ckComboBox) {
        const auto index = SendMessageW(Handle, CB_GETCURSEL, 0, 0);
        // -1 stands for no selection, as it does for kinds with no items.
        return index == CB_ERR ? -1 : static_cast<int>(index);
    }
    if (kind_ == TControlKind::ckRadioGroup)
        for (size_t i = 0; i < RadioButtons.size(); ++i)
            if (SendMessageW(RadioButtons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
    return -1;
}

void TWin32Control::SetItemIndex(int index) {
    if (kind_ == TControlKind::ckComboBox) {
        const auto count = SendMessageW(Handle, CB_GETCOUNT, 0, 0);
        // An index outside the list clears the selection instead of failing.
        SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(index >= 0 && index < count ? index : -1), 0);
        return;
    }
    if (kind_ != TControlKind::ckRadioGroup) return;
    for (size_t i = 0; i < RadioButtons.size(); ++i)
        SendMessageW(RadioButtons[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TWin32Control::Checked() const {
    return kind_ == TControlKind::ckCheckBox && SendMessageW(Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TWin32Control::SetChecked(bool checked) {
    if (kind_ == TControlKind::ckCheckBox) SendMessageW(Handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int TWin32Control::Position() const {
    return kind_ == TControlKind::ckProgressBar ? static_cast<int>(SendMessageW(Handle, PBM_GETPOS, 0, 0)) : 0;
}

void TWin32Control::SetPosition(int position) {
    // The position is clamped to the bar's default range of 0 to 100: 150 shows as 100 and -5 as
    // 0.
    if (kind_ == TControlKind::ckProgressBar)
        SendMessageW(Handle, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
}

bool TWin32Control::Enabled() const {
    // The timer has no window, so its own flag answers.
    if (kind_ == TControlKind::ckTimer) return timerRunning_;
    return Handle != nullptr && IsWindowEnabled(Handle);
}

void TWin32Control::SetEnabled(bool enabled) {
    if (kind_ == TControlKind::ckTimer) {
        // Setting a timer with the same id on the same window replaces it, so enabling twice still
        // leaves one timer ticking to the form.
        if (enabled)
            SetTimer(owner_.Form, TWin32Controls::kTimerId, TWin32Controls::kTimerInterval, nullptr);
        else
            KillTimer(owner_.Form, TWin32Controls::kTimerId);
        timerRunning_ = enabled;
        return;
    }
    if (Handle != nullptr) EnableWindow(Handle, enabled);
    for (HWND button : RadioButtons) EnableWindow(button, enabled);
}

// The designed visibility, whether or not the window is on screen yet.
bool TWin32Control::Visible() const {
    // The style bit, unlike IsWindowVisible, stays set while a parent is hidden.
    return Handle != nullptr && (GetWindowLongPtrW(Handle, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TWin32Control::SetVisible(bool visible) {
    if (Handle == nullptr) return;
    ShowWindow(Handle, visible ? SW_SHOWNA : SW_HIDE);
    // The items of a group stand beside it in its parent window, not inside it.
    for (HWND button : RadioButtons) ShowWindow(button, visible ? SW_SHOWNA : SW_HIDE);
    // Children whose window lies inside this one follow it by themselves; those placed in another
    // window are shown or hidden here, each taking its own children along.
    for (TWin32Control* child : LogicalChildren)
        if (child->Handle != nullptr && GetParent(child->Handle) != Handle) child->SetVisible(visible);
}

int TWin32Control::Width() const {
    RECT place{};
    if (Handle == nullptr || !GetWindowRect(Handle, &place)) return 0;
    return place.right - place.left;
}

void TWin32Control::SetWidth(int width) {
    RECT place{};
    if (Handle == nullptr || !GetWindowRect(Handle, &place)) return;
    SetWindowPos(Handle, nullptr, 0, 0, width, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<IControl*> TWin32Control::Children() const {
    return {LogicalChildren.begin(), LogicalChildren.end()};
}

TWin32Control& TWin32Controls::Add(const std::string& name, TControlKind kind) {
    auto control = std::make_unique<TWin32Control>(name, kind, *this);
    TWin32Control& added = *control;
    // The map owns the control; order_ keeps a plain pointer in the order of adding.
    controls_[name] = std::move(control);
    order_.push_back(&added);
    return added;
}

TWin32Control& TWin32Controls::Find(const std::string& name) {
    const auto found = controls_.find(name);
    // An unknown name throws, so a misspelt name fails at once instead of giving a null control.
    if (found == controls_.end()) throw std::logic_error("the form has no control named " + name);
    return *found->second;
}

TWin32Control* TWin32Controls::FromHandle(HWND window) {
    // A window never attached gives null, as its user data starts at zero.
    return reinterpret_cast<TWin32Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWin32Controls::Attach(HWND window, TWin32Control& control) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&control));
}

}  // namespace orvella
