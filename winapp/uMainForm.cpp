/*
 * Builds and runs the main window with plain Win32 calls. TfrmMain makes a form window and, from
 * DesignedControls, one native child for each designed control, wrapping each in a TWin32Control
 * that controls_ keeps by name. FormProc finds the TfrmMain through the window's extra bytes, and
 * HandleMessage turns command, notify, draw and colour messages into calls of the rules' handlers.
 * Panels pass their children's messages up to the root form, so every event arrives in one place.
 * RebuildFonts remakes the fonts at the current density and then lays out the sheets and the
 * status bar; the services at the end give the rules dialogs, message boxes and a nested message
 * loop.
 */
#include "winapp/uMainForm.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dbt.h>
#include <shlobj.h>

#include <algorithm>
#include <map>

#include "platform/win32/WideText.h"
#include "winapp/AccessibleName.h"
#include "winapp/Win32MainThreadDispatcher.h"
#include "window/ApplyCaptions.h"
#include "window/LanguageSelector.h"
#include "window/Mnemonics.h"

namespace orvella {

namespace {

constexpr const wchar_t* kFormClass = L"OrvellaForm";
constexpr const wchar_t* kPanelClass = L"OrvellaPanel";
// Child ids start here and rise with the number of controls registered so far, so each window
// CreateControl makes gets its own id; a WM_COMMAND with no lParam is matched against btnRecover's
// id.
constexpr int kFirstControlId = 100;
constexpr COLORREF kFormColor = RGB(240, 240, 240);
constexpr COLORREF kTitleColor = RGB(215, 235, 255);

using K = TControlKind;

// Panels paint their own colour and pass what their children tell the
// parent on to the form, which handles every control's events.
LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // WM_NCCREATE is the first message a panel receives; the TWin32Control passed as the
        // creation parameter is tied to the window here, so that WM_ERASEBKGND and OnColorChild
        // can find it afterwards.
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            TWin32Controls::Attach(window, *static_cast<TWin32Control*>(create->lpCreateParams));
            break;
        }
        // Fills the panel with its own brush; a panel with no brush falls through to the default
        // erase.
        case WM_ERASEBKGND: {
            TWin32Control* panel = TWin32Controls::FromHandle(window);
            if (panel == nullptr || panel->BackBrush == nullptr) break;
            RECT area{};
            GetClientRect(window, &area);
            FillRect(reinterpret_cast<HDC>(wParam), &area, panel->BackBrush);
            return 1;
        }
        // Controls can sit in panels and tab sheets nested in one another, so their notifications
        // go straight to the root form, and its return value is handed back, which keeps
        // WM_CTLCOLOR brushes and WM_MEASUREITEM answers intact.
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterWindowClasses(HINSTANCE instance, WNDPROC formProc) {
    // The classes are registered once per process; a second call returns at once.
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProc;
    // One pointer of extra window memory, at offset 0, where CreateFormWindow stores the TfrmMain
    // and FormProc reads it back.
    form.cbWndExtra = sizeof(LONG_PTR);
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = CreateSolidBrush(kFormColor);
    // Icon resource 1 of the executable, or the system's application icon where the resource is
    // absent.
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (form.hIcon == nullptr) form.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW panel{};
    panel.cbSize = sizeof panel;
    panel.lpfnWndProc = PanelProc;
    panel.hInstance = instance;
    panel.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    panel.lpszClassName = kPanelClass;
    RegisterClassExW(&panel);
}

HFONT MakeFont(const std::wstring& face, int pixels, bool bold = false) {
    // A negative height asks for the character height in pixels rather than the cell height.
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       face.c_str());
}

SIZE TextExtent(HWND window, HFONT font, const std::wstring& text) {
    SIZE size{};
    HDC dc = GetDC(window);
    // The font is selected into a screen DC of the window for the measurement and the previous
    // font is put back before the DC is released.
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

int WindowHeight(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    // The outer height, borders included, which is what FitStatusBar and SetSelectorHeight compare
    // with the height they want.
    return place.bottom - place.top;
}

// Tab sheets take the page control's face colour: white under a visual
// style, the dialog colour without one.
COLORREF PageColor() {
    using TIsAppThemed = BOOL(WINAPI*)();
    // uxtheme.dll is loaded if it is not already in the process, and IsAppThemed is looked up by
    // name, so that the code also runs where that export is missing.
    HMODULE theme = GetModuleHandleW(L"uxtheme.dll");
    if (theme == nullptr) theme = LoadLibraryW(L"uxtheme.dll");
    const auto isThemed =
        theme != nullptr ? reinterpret_cast<TIsAppThemed>(reinterpret_cast<void*>(GetProcAddress(theme, "IsAppThemed")))
                         : nullptr;
    return isThemed != nullptr && isThemed() ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE);
}

// The dots per inch of the monitor the window is on: asked of the window
// where the system knows it per monitor, else of the screen.
int WindowDpi(HWND window) {
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    // GetDpiForWindow is looked up by name; where user32 lacks it or it returns 0, the screen's
    // vertical density is used, and 96 if that is not positive either.
    const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr)
        if (const UINT dpi = getDpi(window)) return static_cast<int>(dpi);
    HDC dc = GetDC(window);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? dpi : 96;
}

// A caption, system menu and minimise box but no sizing border or maximise box; WS_CLIPCHILDREN
// keeps the form's painting off its children. FitControlsToTexts turns a client size into a window
// size with this same style.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

}  // namespace

TfrmMain::TfrmMain(std::vector<std::string> imageFiles) : TMainWindow(std::move(imageFiles)) {
    // The dispatcher is installed here, on the main thread, before any control exists; the
    // controls need the form window as their parent, and centring needs the final window size.
    InstallWin32MainThreadDispatcher();
    CreateFormWindow();
    CreateControls();
    CentreOnScreen();
}

TfrmMain::~TfrmMain() {
    if (handle_ != nullptr) {
        closed_ = true;  // the rules' tear-down has run, or is not wanted, by now
        DestroyWindow(handle_);
    }
    // The fonts are deleted after the window has been destroyed, when no control draws with them
    // any more.
    for (HFONT font : {formFont_, selectorFont_, titleFont_, taglineFont_, productFont_})
        if (font != nullptr) DeleteObject(font);
    // The list view shares the image list rather than owning it.
    if (thumbnailImages_ != nullptr) ImageList_Destroy(thumbnailImages_);
}

// Find raises an error for an unknown name, so the rules never receive a null control.
IControl& TfrmMain::Control(const std::string& name) { return controls_.Find(name); }

// ---------------------------------------------------------------- creation

void TfrmMain::CreateFormWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClasses(instance, FormProc);
    const DWORD style = kFormStyle;
    // The designed size is the client area; AdjustWindowRectEx grows it by the caption and
    // borders, so the inside of the window keeps kFormWidth by kFormHeight.
    RECT frame{0, 0, kFormWidth, kFormHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    handle_ = CreateWindowExW(0, kFormClass, L"Orvella", style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    // Until this pointer is stored, FormProc sends every message, such as those of creation, on to
    // DefWindowProcW.
    SetWindowLongPtrW(handle_, 0, reinterpret_cast<LONG_PTR>(this));
    controls_.Form = handle_;
    // The density of the monitor the window was made on; WM_DPICHANGED replaces it.
    dpi_ = WindowDpi(handle_);

    // The form is registered as frmMain so that CreateControl can use it as the default parent and
    // OnColorChild finds a brush for the form's direct children.
    TWin32Control& form = controls_.Add("frmMain", K::ckForm);
    form.Handle = handle_;
    form.BackColor = kFormColor;
    form.BackBrush = CreateSolidBrush(kFormColor);
    TWin32Controls::Attach(handle_, form);
}

void TfrmMain::CreateControls() {
    // CreateControl looks each parent up by name, so every parent must come before its children in
    // DesignedControls.
    for (const TDesignedControl& design : DesignedControls()) CreateControl(design);
    // The timer has no window and no designed entry; it is only registered by name.
    controls_.Add("tmrElapsedTimeTicker", K::ckTimer);
    // Gives every control made above its font, then places the tab sheets and the status bar.
    RebuildFonts();

    // The designed items of the radio group, and its designed selection.
    std::vector<std::string> sortItems(DesignedSortItems().begin(), DesignedSortItems().end());
    TWin32Control& sort = controls_.Find("grpSort");
    // Items first: the index picks among the items just set.
    sort.SetItems(sortItems);
    sort.SetItemIndex(kDesignedSortIndex);

    controls_.Find("lbl3").SetCaption(MakerAddress());
    // Tooltips come after the controls, since AddTooltips adds one tool for each control window
    // present at that moment.
    AddTooltips();
    CreateThumbnailStrip();
    // Selects the first tab and shows only its sheet.
    ShowTab(0);
}

// Under the scan's figures, across the tab: one row of small pictures that
// scrolls sideways, and under it the count of those it does not show. Both
// appear with the first scan.
void TfrmMain::CreateThumbnailStrip() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND sheet = controls_.Find("TabSheet1").Handle;
    // A list view in list mode fills columns and scrolls only sideways; in
    // icon mode each picture would keep room for a label under it, more than
    // one row leaves, and a needless vertical scroll bar would show.
    thumbnails_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                  WS_CHILD | WS_TABSTOP | LVS_LIST | LVS_SINGLESEL | LVS_SHAREIMAGELISTS, 0, 0, 0, 0,
                                  sheet, nullptr, instance, nullptr);
    // Square images of kSide pixels in 32-bit colour, room for 16 at first and growing by 16.
    thumbnailImages_ = ImageList_Create(TThumbnailStrip::kSide, TThumbnailStrip::kSide, ILC_COLOR32, 16, 16);
    // List mode draws from the small-image list; LVS_SHAREIMAGELISTS leaves destroying it to the
    // destructor.
    SendMessageW(thumbnails_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(thumbnailImages_));
    // One column a picture wide plus 8 pixels, so the pictures sit side by side.
    SendMessageW(thumbnails_, LVM_SETCOLUMNWIDTH, 0, TThumbnailStrip::kSide + 8);
    thumbnailsNotShown_ = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, sheet,
                                          nullptr, instance, nullptr);
    SendMessageW(thumbnailsNotShown_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), TRUE);
    // The sheet's width here comes from the designed form width less 7 and kSheetInset;
    // FitControlsToTexts places the strip again from the fitted page control's width.
    PlaceThumbnailStrip(kFormWidth - 7 - kSheetInset);
}

void TfrmMain::PlaceThumbnailStrip(int sheetWidth) {
    if (thumbnails_ == nullptr) return;
    // The list's height holds a row of pictures and the scroll bar under it.
    const int listHeight = TThumbnailStrip::kSide + Scaled(26);
    // Places are in 96-dpi units scaled to the monitor and relative to the tab sheet: the list
    // starts at 232 and its text line one unit below the list's bottom edge.
    SetWindowPos(thumbnails_, nullptr, Scaled(2), Scaled(232), Scaled(sheetWidth - 6), listHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(thumbnailsNotShown_, nullptr, Scaled(4), Scaled(233) + listHeight, Scaled(sheetWidth - 10), Scaled(18),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMain::ClearThumbnails() {
    // List and image list are emptied together, so image slots restart at 0 and the free slots,
    // which name places in the old image list, must go too; both windows are then shown without
    // taking the focus.
    SendMessageW(thumbnails_, LVM_DELETEALLITEMS, 0, 0);
    ImageList_RemoveAll(thumbnailImages_);
    freeImageSlots_.clear();
    SetWindowTextW(thumbnailsNotShown_, L"");
    ShowWindow(thumbnails_, SW_SHOWNA);
    ShowWindow(thumbnailsNotShown_, SW_SHOWNA);
}

// The picture centred on the page's colour; one that could not be decoded
// is a grey frame.
HBITMAP TfrmMain::ThumbnailBitmap(const TThumbnail& picture) const {
    constexpr int side = TThumbnailStrip::kSide;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // CreateDIBSection hands back the pixel memory in bits; with DIB_RGB_COLORS it needs no device
    // context.
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return nullptr;
    auto* pixels = static_cast<uint32_t*>(bits);
    const COLORREF page = PageColor();
    // A 32-bit BI_RGB pixel is 0xAARRGGBB as a word, while a COLORREF keeps red lowest, so the
    // channels are moved: a white page gives 0xFFFFFFFF and a grey face of 240 gives 0xFFF0F0F0.
    const uint32_t background = 0xFF000000u | (uint32_t{GetRValue(page)} << 16) | (uint32_t{GetGValue(page)} << 8) | GetBValue(page);
    std::fill(pixels, pixels + side * side, background);
    if (picture.Empty()) {
        // The grey frame runs from pixel 8 to side - 9 on each edge: each i sets one pixel in the
        // top and bottom rows (edge * side + i) and one in the left and right columns (i * side +
        // edge).
        for (int i = 8; i < side - 8; ++i)
            for (int edge : {8, side - 9}) {
                pixels[edge * side + i] = 0xFF909090u;
                pixels[i * side + edge] = 0xFF909090u;
            }
        return bitmap;
    }
    // A picture larger than side is cropped to its top-left side by side part, not scaled; a
    // smaller one is centred, so a 40 by 30 picture starts at ((side - 40) / 2, (side - 30) / 2).
    const int width = std::min(picture.Width, side), height = std::min(picture.Height, side);
    const int left = (side - width) / 2, top = (side - height) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rgb holds three bytes per pixel in rows of picture.Width, so the source index uses
            // the full width even when the copy is cropped.
            const uint8_t* rgb = &picture.Rgb[(static_cast<size_t>(y) * picture.Width + x) * 3];
            pixels[(top + y) * side + left + x] = 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
        }
    return bitmap;
}

void TfrmMain::AddNewestThumbnail(const TThumbnailItem& item) {
    HBITMAP bitmap = ThumbnailBitmap(item.Picture);
    int slot = -1;
    // A slot freed by RemoveOldestThumbnail is reused before the image list grows, so it holds no
    // more images than the most pictures shown at once.
    if (!freeImageSlots_.empty()) {
        slot = freeImageSlots_.back();
        freeImageSlots_.pop_back();
        ImageList_Replace(thumbnailImages_, slot, bitmap, nullptr);
    } else {
        slot = ImageList_Add(thumbnailImages_, bitmap, nullptr);
    }
    // The image list keeps a copy of the bitmap, so the bitmap is deleted in both branches.
    if (bitmap != nullptr) DeleteObject(bitmap);
    LVITEMW entry{};
    entry.mask = LVIF_IMAGE | LVIF_TEXT;
    // Index 0: the newest picture goes first and the older ones move to the right.
    entry.iItem = 0;
    entry.iImage = slot;
    wchar_t empty[] = L"";
    entry.pszText = empty;
    SendMessageW(thumbnails_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry));
    // An item can widen the columns to the list's default; a picture's width is enough.
    SendMessageW(thumbnails_, LVM_SETCOLUMNWIDTH, 0, TThumbnailStrip::kSide + 8);
}

void TfrmMain::RemoveOldestThumbnail() {
    // New items go in at 0, so the oldest is the last; its image slot is put on the free list
    // before the item is deleted, and the image itself stays in the image list until it is
    // overwritten.
    const int last = static_cast<int>(SendMessageW(thumbnails_, LVM_GETITEMCOUNT, 0, 0)) - 1;
    // An empty list leaves nothing to remove.
    if (last < 0) return;
    LVITEMW entry{};
    entry.mask = LVIF_IMAGE;
    entry.iItem = last;
    if (SendMessageW(thumbnails_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&entry)) && entry.iImage >= 0)
        freeImageSlots_.push_back(entry.iImage);
    SendMessageW(thumbnails_, LVM_DELETEITEM, static_cast<WPARAM>(last), 0);
}

// The list has no caption: a screen reader names it by its hint.
void TfrmMain::ShowThumbnailTexts(const std::string& notShown, const std::string& hint) {
    SetWindowTextW(thumbnailsNotShown_, WideFromUtf8(notShown).c_str());
    // The list's window text carries the hint as well.
    SetWindowTextW(thumbnails_, WideFromUtf8(hint).c_str());
    SetAccessibleName(thumbnails_, WideFromUtf8(hint));
}

void TfrmMain::CreateControl(const TDesignedControl& design) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    TWin32Control& control = controls_.Add(design.Name, design.Kind);
    TWin32Control& parent = controls_.Find(design.Parent != nullptr ? design.Parent : "frmMain");
    // Logical children follow the designed tree, also where the window stands elsewhere, as with
    // group items and tab sheets.
    parent.LogicalChildren.push_back(&control);
    control.Align = design.Align;
    control.WordWrap = design.WordWrap;
    // The parent's colour is the default background of a panel made here; tab sheets and the named
    // panels below change it.
    control.BackColor = parent.BackColor;

    // Group boxes hold no windows: their items stand in the group's parent.
    int left = design.Left, top = design.Top;
    // Walks up through group boxes and radio groups, adding each one's designed offset, until the
    // host is a control with a window to create in; a check box at (8, 20) in a group at (10, 100)
    // on a sheet is made at (18, 120) on the sheet.
    const TWin32Control* host = &parent;
    for (const TDesignedControl& outer : DesignedControls()) {
        if (host->Kind() != K::ckGroupBox && host->Kind() != K::ckRadioGroup) break;
        if (host->Name() != outer.Name) continue;
        left += outer.Left;
        top += outer.Top;
        host = &controls_.Find(outer.Parent);
    }
    // Tab sheets are children of the form, not of the tab control; LayoutPages lays them over its
    // display area, while their logical parent stays the page control.
    HWND parentWindow = design.Kind == K::ckTabSheet ? handle_ : host->Handle;
    const DWORD visible = design.Visible ? WS_VISIBLE : 0;
    const DWORD enabled = design.Enabled ? 0 : WS_DISABLED;
    const std::wstring caption = WideFromUtf8(design.Caption);
    // Add has already registered this control, so the count includes it.
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + controls_.All().size()));
    // Every window made through make takes its place, width, caption, visibility and enabling from
    // the design; only class, styles, height and creation parameter differ.
    auto make = [&](DWORD exStyle, const wchar_t* windowClass, DWORD style, int height, void* param = nullptr) {
        return CreateWindowExW(exStyle, windowClass, caption.c_str(), WS_CHILD | visible | enabled | style, left, top,
                               design.Width, height, parentWindow, id, instance, param);
    };

    switch (design.Kind) {
        case K::ckPanel:
        case K::ckTabSheet: {
            if (design.Kind == K::ckTabSheet) control.BackColor = PageColor();
            if (control.Name() == "Panel1") control.BackColor = RGB(2, 56, 92);
            if (control.Name() == "Panel7") control.BackColor = RGB(128, 128, 128);
            if (control.Name() == "Panel9") control.BackColor = RGB(255, 255, 255);
            control.BackBrush = CreateSolidBrush(control.BackColor);
            // The control goes in as the creation parameter, so PanelProc attaches it before the
            // panel first paints; WS_EX_CONTROLPARENT lets the dialog keys step into the panel's
            // children.
            control.Handle = make(WS_EX_CONTROLPARENT, kPanelClass, WS_CLIPSIBLINGS, design.Height, &control);
            if (design.Kind == K::ckTabSheet) {
                // The sheet's place among the page control's logical children, this one included,
                // so sheets are made in the order of their tabs.
                control.TabIndex = static_cast<int>(parent.LogicalChildren.size()) - 1;
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                std::wstring text = caption;
                item.pszText = text.data();
                SendMessageW(controls_.Tabs, TCM_INSERTITEMW, static_cast<WPARAM>(control.TabIndex),
                             reinterpret_cast<LPARAM>(&item));
                // The tab carries the caption; the sheet's own window keeps no text.
                SetWindowTextW(control.Handle, L"");
            }
            return;
        }
        case K::ckLabel:
            // Labels are owner-drawn, so DrawLabel paints them with their colour, alignment and
            // wrapping; SS_NOTIFY makes them send STN_CLICKED, which the link label lbl3 answers.
            control.Handle = make(0, WC_STATICW, SS_OWNERDRAW | SS_NOTIFY, design.Height);
            if (control.Name() == "Label1" || control.Name() == "Label13") control.TextColor = kTitleColor;
            if (control.Name() == "lbl3") control.TextColor = RGB(0, 0, 255);
            break;
        case K::ckImage:
            control.Handle = make(0, WC_STATICW, SS_ICON | SS_REALSIZEIMAGE, design.Height);
            break;
        case K::ckComboBox:
            if (control.Name() == "cbb1") {
                // cbb1 is owner-drawn with items of varying height, measured by OnMeasureItem and
                // drawn by DrawSelectorItem; the height given is that of the open list, 400 more
                // than designed.
                control.Handle = make(0, WC_COMBOBOXW,
                                      CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
                                      design.Height + 400);
            } else {
                // The other combo boxes are extended combo boxes, which can show an icon for each
                // item; their open list shows at least 20 items.
                control.Handle = make(0, WC_COMBOBOXEXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, design.Height + 400);
                SendMessageW(control.Handle, CB_SETMINVISIBLE, 20, 0);
            }
            break;
        case K::ckButton:
            // btnRecover is the default push button, matching the answer to DM_GETDEFID.
            control.Handle = make(0, WC_BUTTONW, (control.Name() == "btnRecover" ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP,
                                  design.Height);
            break;
        case K::ckCheckBox:
            control.Handle =
                make(0, WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP | (design.WordWrap ? BS_MULTILINE : 0), design.Height);
            break;
        case K::ckGroupBox:
        case K::ckRadioGroup:
            // Both kinds are frames only; a radio group's items are kept in RadioButtons rather
            // than as window children of the frame.
            control.Handle = make(0, WC_BUTTONW, BS_GROUPBOX, design.Height);
            break;
        case K::ckPageControl:
            control.Handle = make(0, WC_TABCONTROLW, TCS_HOTTRACK | WS_TABSTOP | WS_CLIPSIBLINGS, design.Height);
            // The one tab control's window, used when sheets insert their tabs, by LayoutPages and
            // for TCN_SELCHANGE, so tab sheets are made after it.
            controls_.Tabs = control.Handle;
            break;
        case K::ckStatusBar: {
            // The designed place is ignored: CCS_BOTTOM docks the bar along the form's bottom edge
            // and the bar sizes itself.
            control.Handle = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0,
                                             handle_, id, instance, nullptr);
            // Two parts: the first ends at kStatusProgressPanelWidth, the second (-1) runs to the
            // right edge.
            int edges[2] = {kStatusProgressPanelWidth, -1};
            SendMessageW(control.Handle, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
            // Both parts are owner-drawn: WM_DRAWITEM for part 0 places the progress bar and for
            // part 1 paints the status text.
            SendMessageW(control.Handle, SB_SETTEXTW, 0 | SBT_OWNERDRAW, 0);
            SendMessageW(control.Handle, SB_SETTEXTW, 1 | SBT_OWNERDRAW, 0);
            control.SetCaption(design.Caption);
            break;
        }
        case K::ckProgressBar:
            control.Handle = make(WS_EX_STATICEDGE, PROGRESS_CLASSW, 0, design.Height);
            SendMessageW(control.Handle, PBM_SETRANGE32, 0, 100);
            break;
        // The form window exists already and the timer has none, so neither is attached nor given
        // a hint.
        case K::ckForm:
        case K::ckTimer:
            return;
    }
    TWin32Controls::Attach(control.Handle, control);
    control.SetHint(design.Hint);
    // Above the frame of the group they stand in.
    if (host != &parent) SetWindowPos(control.Handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// One tool per control; the tip asks the form for the control's current hint.
void TfrmMain::AddTooltips() {
    // TTS_ALWAYSTIP shows tips even when the form is inactive, and TTS_NOPREFIX keeps ampersands
    // in a hint as they are.
    controls_.Tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_NOANIMATE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // A maximum width of 500 pixels makes long hints wrap onto several lines.
    SendMessageW(controls_.Tooltip, TTM_SETMAXTIPWIDTH, 0, 500);
    for (TWin32Control* control : controls_.All()) {
        // Windowless controls, the form itself and kinds HasHint leaves out get no tool.
        if (control->Handle == nullptr || control->Handle == handle_ || !HasHint(control->Kind())) continue;
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND makes uId the control's window, and TTF_SUBCLASS lets the tooltip watch
        // that window's mouse messages itself, with no relaying needed.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = handle_;
        tool.uId = reinterpret_cast<UINT_PTR>(control->Handle);
        // The text is asked for each time: TTN_GETDISPINFOW reaches OnNotify, which reads the
        // current hint, so a new hint or language needs no change to the tool.
        tool.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(controls_.Tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The window's font reaches every control without a font of its own.
void TfrmMain::RebuildFonts() {
    // Each call remakes all five fonts at the current density and deletes the previous ones.
    for (HFONT font : {formFont_, selectorFont_, titleFont_, taglineFont_, productFont_})
        if (font != nullptr) DeleteObject(font);
    formFont_ = MakeFont(faceName_, Scaled(formPixels_));
    selectorFont_ = MakeFont(faceName_, Scaled(selectorPixels_));
    titleFont_ = MakeFont(faceName_, Scaled(20), true);
    taglineFont_ = MakeFont(faceName_, Scaled(11));
    productFont_ = MakeFont(faceName_, Scaled(15));
    controls_.FormFont = formFont_;
    if (thumbnailsNotShown_ != nullptr) SendMessageW(thumbnailsNotShown_, WM_SETFONT, reinterpret_cast<WPARAM>(formFont_), TRUE);
    // Controls with a font of their own; every other control gets formFont_.
    const std::map<std::string, HFONT> own = {
        {"Label1", titleFont_}, {"Label13", taglineFont_}, {"Label2", productFont_}, {"cbb1", selectorFont_}};
    for (TWin32Control* control : controls_.All()) {
        if (control->Handle == nullptr || control->Handle == handle_) continue;
        // The status bar sizes itself by its font; it keeps the system's, so
        // that it stays at its designed height, and paints its text in the window's.
        if (control->Kind() == K::ckStatusBar) continue;
        const auto found = own.find(control->Name());
        const HFONT font = found != own.end() ? found->second : formFont_;
        SendMessageW(control->Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        // A radio group's items stand outside the group window, so each gets the group's font
        // here.
        for (HWND button : control->RadioButtons) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // A new font resizes the closed selector's face; it keeps the measured height.
    if (MaxItemHeight > 0) SetSelectorHeight(MaxItemHeight);
    // Fonts first, then layout: the tab control's display area and the status bar depend on them.
    LayoutPages();
    FitStatusBar();
}

// Each tab sheet covers the page control's display area.
void TfrmMain::LayoutPages() {
    if (controls_.Tabs == nullptr) return;
    RECT area{};
    GetClientRect(controls_.Tabs, &area);
    // TCM_ADJUSTRECT with FALSE shrinks the tab control's client rectangle to the display area
    // under the tabs.
    SendMessageW(controls_.Tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    // The sheets are children of the form, so the area is mapped into the form's coordinates.
    MapWindowPoints(controls_.Tabs, handle_, reinterpret_cast<POINT*>(&area), 2);
    for (TWin32Control* page : controls_.Find("PageControl1").LogicalChildren)
        SetWindowPos(page->Handle, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOACTIVATE);
}

// The status bar keeps its designed height whatever the font.
void TfrmMain::FitStatusBar() {
    HWND bar = controls_.Find("sbMain").Handle;
    const int wanted = Scaled(kStatusBarHeight);
    // The bar comes out as its minimum plus its borders; up to three tries correct the minimum by
    // what is missing. Wanting 22, a minimum of 18 giving 24 makes the next try ask for 16.
    int minimum = wanted - 4;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SendMessageW(bar, SB_SETMINHEIGHT, static_cast<WPARAM>(minimum), 0);
        // WM_SIZE with zero arguments makes the bar work out its size and place again.
        SendMessageW(bar, WM_SIZE, 0, 0);
        const int height = WindowHeight(bar);
        if (height == wanted) break;
        minimum += wanted - height;
    }
    // The part edge is set again at the scaled width, so the progress panel follows the density.
    int edges[2] = {Scaled(kStatusProgressPanelWidth), -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
}

void TfrmMain::CentreOnScreen() {
    RECT work{}, frame{};
    // The work area of the primary monitor, the screen less the taskbar: with a work area 1920
    // wide and a window 800 wide the left edge is 560.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(handle_, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMain::Show() {
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
}

void TfrmMain::ShowTab(int index) {
    // Also called on TCN_SELCHANGE, when the tab is already selected; only the sheet whose
    // TabIndex matches is shown.
    SendMessageW(controls_.Tabs, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (TWin32Control* page : controls_.Find("PageControl1").LogicalChildren)
        ShowWindow(page->Handle, page->TabIndex == index ? SW_SHOW : SW_HIDE);
}

// ---------------------------------------------------------------- messages

LRESULT CALLBACK TfrmMain::FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(window, 0));
    // Before the pointer is stored, during creation, and after WM_NCDESTROY clears it, messages go
    // to the default procedure.
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->HandleMessage(message, wParam, lParam);
}

LRESULT TfrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // A nonzero lParam is the control that sent the command; with none, the id is checked
            // against the default button, which must still be enabled and visible to react.
            if (lParam != 0) {
                OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            } else if (HWND button = controls_.Find("btnRecover").Handle;
                       LOWORD(wParam) == GetDlgCtrlID(button) && IsWindowEnabled(button) && IsWindowVisible(button)) {
                // Enter, through the dialog keys of the message loop: the default button.
                btnRecoverOnClick();
            }
            return 0;
        case DM_GETDEFID:
            // IsDialogMessageW asks which button Enter presses: btnRecover's id, marked with
            // DC_HASDEFID.
            return MAKELRESULT(GetDlgCtrlID(controls_.Find("btnRecover").Handle), DC_HASDEFID);
        case WM_NOTIFY:
            return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
        case WM_MEASUREITEM:
            OnMeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            // Returning TRUE tells the system the item has been measured or drawn.
            return TRUE;
        case WM_DRAWITEM:
            OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return OnColorChild(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DEVICECHANGE:
            // A drive came or went (or its medium did): the list is read again.
            if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)
                DevicesChanged();
            return TRUE;
        case WM_SETCURSOR:
            // The link label shows the hand.
            if (reinterpret_cast<HWND>(wParam) == controls_.Find("lbl3").Handle) {
                // The system's hand cursor while the pointer is over the link label; any other
                // window gets the default cursor.
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_TIMER:
            // Only the form's own timer id starts the ticker handler.
            if (wParam == TWin32Controls::kTimerId) tmrElapsedTimeTickerTimer();
            return 0;
        case WM_SIZE:
            // The status bar docks itself only when told of its parent's new size.
            SendMessageW(controls_.Find("sbMain").Handle, WM_SIZE, 0, 0);
            break;
        case WM_DPICHANGED: {
            // Moved onto a monitor of another density: fonts and places are
            // made again for it, where the system suggests.
            dpi_ = HIWORD(wParam);
            RebuildFonts();
            // Runs after RebuildFonts, so that whatever it measures uses the fonts of the new
            // density.
            readLanguage();
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            // Only the suggested top-left corner is used; the size stays as the rebuild left it.
            SetWindowPos(handle_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // Once closed_ is set, here or in the destructor, the rules' tear-down does not run
            // again and WM_CLOSE only destroys the window.
            if (!closed_) {
                if (!FormCloseQuery()) return 0;  // the user chose to let the scan go on
                closed_ = true;
                FormDestroy();
            }
            DestroyWindow(handle_);
            return 0;
        case WM_DESTROY:
            KillTimer(handle_, TWin32Controls::kTimerId);
            // Only with QuitOnClose set does destroying the window end the GetMessageW loop of
            // WinMain.
            if (QuitOnClose) PostQuitMessage(0);
            break;
        case WM_NCDESTROY:
            // Later messages reach DefWindowProcW through FormProc, and a null handle_ tells the
            // destructor and Quit that the window is gone.
            SetWindowLongPtrW(handle_, 0, 0);
            handle_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

void TfrmMain::OnCommand(HWND child, UINT code) {
    TWin32Control* control = TWin32Controls::FromHandle(child);
    if (control == nullptr) return;
    const std::string& name = control->Name();
    if (control->Kind() == K::ckComboBox) {
        // A pick in the open list, or a change by key in the closed box.
        const bool dropped = SendMessageW(control->Handle, CB_GETDROPPEDSTATE, 0, 0) != 0;
        // The selection held when the box takes the focus or opens is kept, to go back to if the
        // keyboard lands on the image-file item.
        if (code == CBN_SETFOCUS || code == CBN_DROPDOWN) driveSelection_ = SendMessageW(control->Handle, CB_GETCURSEL, 0, 0);
        // Only CBN_SELENDOK, a pick in the open list, or CBN_SELCHANGE while the box is closed,
        // from arrow keys or the wheel, counts; other changes pass.
        if (code != CBN_SELENDOK && !(code == CBN_SELCHANGE && !dropped)) return;
        if (name == "cbb1") cbb1Select();
        if (name != "cbbRecoverDrive") return;
        // The last item asks for an image file in a dialog: an arrow key or
        // the wheel on the closed box never gets there, only a pick in the open list.
        const LRESULT count = SendMessageW(control->Handle, CB_GETCOUNT, 0, 0);
        // With four items, three drives and the picker, an arrow key onto index 3 while closed
        // puts driveSelection_ back; with one item the picker is the only choice and is let
        // through.
        if (!dropped && count > 1 && SendMessageW(control->Handle, CB_GETCURSEL, 0, 0) == count - 1) {
            SendMessageW(control->Handle, CB_SETCURSEL, static_cast<WPARAM>(driveSelection_), 0);
            return;
        }
        cbbRecoverDriveSelect();
        // The new selection becomes the one to go back to.
        driveSelection_ = SendMessageW(control->Handle, CB_GETCURSEL, 0, 0);
        return;
    }
    if (name == "lbl3" && code == STN_CLICKED) {
        urlClick();
        return;
    }
    // Buttons, check boxes and radio items all count only on BN_CLICKED.
    if (code != BN_CLICKED) return;
    if (name == "btnRecover") {
        btnRecoverOnClick();
    } else if (name == "btn2") {
        btn2Click();
    } else if (name == "chkShutdown") {
        chkShutdownClick();
    } else if (name == "chkCam" || name == "chkApp" || name == "chkDeep" || name == "chkOtherKinds") {
        OptionClick(*control);
    } else if (control->Kind() == K::ckRadioGroup) {
        // A click on an item that is not yet selected selects it and counts.
        const auto item = std::find(control->RadioButtons.begin(), control->RadioButtons.end(), child);
        // The index is only used after the check below has found the item.
        const int index = static_cast<int>(item - control->RadioButtons.begin());
        // A click on the item already selected counts as no click.
        if (item == control->RadioButtons.end() || control->ItemIndex() == index) return;
        control->SetItemIndex(index);
        OptionClick(*control);
    }
}

LRESULT TfrmMain::OnNotify(const NMHDR& header) {
    // A double-click, or Enter on the chosen picture.
    if (header.hwndFrom == thumbnails_ && header.hwndFrom != nullptr && header.code == LVN_ITEMACTIVATE) {
        ThumbnailDoubleClick(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
        return 0;
    }
    if (header.hwndFrom == controls_.Tabs && header.code == TCN_SELCHANGE) {
        ShowTab(static_cast<int>(SendMessageW(controls_.Tabs, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    if (header.code == TTN_GETDISPINFOW) {
        // The structure belongs to the tooltip, so const is cast away to fill in lpszText.
        auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
        // With TTF_IDISHWND, idFrom is the control's window.
        TWin32Control* control = TWin32Controls::FromHandle(reinterpret_cast<HWND>(header.idFrom));
        // tipText_ is a member, so the pointer handed back stays valid after return, until the
        // next request.
        tipText_ = control != nullptr ? WideFromUtf8(control->Hint()) : std::wstring();
        info.lpszText = tipText_.data();
        return 0;
    }
    return 0;
}

void TfrmMain::OnMeasureItem(MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_COMBOBOX) return;
    // The closed box's face, asked for while the box is made, keeps its size.
    if (item.itemID == static_cast<UINT>(-1)) {
        item.itemHeight = static_cast<UINT>(Scaled(24));
        return;
    }
    // Each list item takes the height cbb1MeasureItem gives.
    item.itemHeight = static_cast<UINT>(cbb1MeasureItem(static_cast<int>(item.itemID)));
}

void TfrmMain::OnDrawItem(const DRAWITEMSTRUCT& item) {
    TWin32Control* control = TWin32Controls::FromHandle(item.hwndItem);
    if (control == nullptr) return;
    if (control->Kind() == K::ckStatusBar) {
        // Panel 0 carries the progress bar over its face; panel 1 the status text.
        if (item.itemID == 0)
            PlaceProgressBar(item.rcItem);
        else
            PaintStatusText(item);
    } else if (control->Kind() == K::ckLabel) {
        // Any other owner-drawn control that is not cbb1 is left unpainted.
        DrawLabel(item, *control);
    } else if (control->Name() == "cbb1") {
        DrawSelectorItem(item);
    }
}

LRESULT TfrmMain::OnColorChild(HDC dc, HWND child) {
    TWin32Control* control = TWin32Controls::FromHandle(child);
    // The colour comes from the child's parent window, the panel, sheet or form it stands on; a
    // parent without a brush gives the system face brush.
    TWin32Control* parent = TWin32Controls::FromHandle(GetParent(child));
    if (parent == nullptr || parent->BackBrush == nullptr) return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    SetBkColor(dc, parent->BackColor);
    SetTextColor(dc, control != nullptr ? control->TextColor : RGB(0, 0, 0));
    // The brush returned fills the control's background, and SetBkColor matches the text cells to
    // it.
    return reinterpret_cast<LRESULT>(parent->BackBrush);
}

// ---------------------------------------------------------------- painting

void TfrmMain::DrawLabel(const DRAWITEMSTRUCT& item, const TWin32Control& label) {
    TWin32Control* parent = TWin32Controls::FromHandle(GetParent(item.hwndItem));
    RECT area = item.rcItem;
    // The parent window's brush fills the label first, so it matches the panel or sheet under it.
    FillRect(item.hDC, &area, parent != nullptr && parent->BackBrush != nullptr ? parent->BackBrush
                                                                                 : GetSysColorBrush(COLOR_BTNFACE));
    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextW returns the count it copied, which cuts the buffer to the text without its
    // closing nul.
    text.resize(static_cast<size_t>(GetWindowTextW(item.hwndItem, text.data(), length + 1)));
    // The font given to the label by WM_SETFONT, set by RebuildFonts.
    HGDIOBJ old = SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, label.TextColor);
    // DT_NOPREFIX draws an ampersand as itself.
    UINT format = DT_NOPREFIX | (label.WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
    // DT_VCENTER acts only with DT_SINGLELINE, so a wrapped label aligned right stays at the top.
    if (label.Align == laRight) format |= DT_RIGHT | DT_VCENTER;
    if (label.Align == laBottom) {
        // Text aligned to the bottom: measure the wrapped lines, then place them.
        RECT measured = area;
        DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
        area.top = std::max(area.top, area.bottom - (measured.bottom - measured.top));
    }
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area, format);
    SelectObject(item.hDC, old);
}

// Every entry black on white in the selector's font, whatever its state.
void TfrmMain::DrawSelectorItem(const DRAWITEMSTRUCT& item) {
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Item -1, an empty box, gets only the white fill.
    if (item.itemID == static_cast<UINT>(-1)) return;
    const auto length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    // CB_ERR is negative, so an item that cannot be read is left white.
    if (length < 0) return;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data()));
    // The buffer had room for the text and its nul; the resize drops the nul.
    text.resize(static_cast<size_t>(length));
    HGDIOBJ old = SelectObject(item.hDC, selectorFont_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    TextOutW(item.hDC, area.left + kSelectorTextLeft, area.top + kSelectorTextTop, text.c_str(),
             static_cast<int>(text.size()));
    SelectObject(item.hDC, old);
}

// The status text in the window's font, black, plain, one pixel in, clipped to its panel.
void TfrmMain::PaintStatusText(const DRAWITEMSTRUCT& item) {
    // The text is taken from the control's caption, since both parts of the bar were given no text
    // of their own.
    const std::wstring text = WideFromUtf8(controls_.Find("sbMain").Caption());
    RECT area = item.rcItem;
    area.left += 1;
    HGDIOBJ old = SelectObject(item.hDC, formFont_);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area, DT_SINGLELINE | DT_NOPREFIX | DT_TOP);
    SelectObject(item.hDC, old);
}

void TfrmMain::PlaceProgressBar(const RECT& panel) {
    HWND bar = controls_.Find("pbMainProgress").Handle;
    // Until PlaceProgressBarInStatusBar has moved it into the status bar, the bar stays where the
    // design put it.
    if (GetParent(bar) != controls_.Find("sbMain").Handle) return;
    // One pixel narrower than the panel.
    SetWindowPos(bar, nullptr, panel.left, panel.top, panel.right - panel.left - 1, panel.bottom - panel.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- services

std::optional<std::string> TfrmMain::BrowseForFolder(const std::string& prompt) {
    const std::wstring title = WideFromUtf8(prompt);
    BROWSEINFOW browse{};
    browse.hwndOwner = handle_;
    browse.lpszTitle = title.c_str();
    // The new dialog style needs OLE initialised on the calling thread; BIF_VALIDATE adds an edit
    // box whose typed name is checked.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_VALIDATE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    // A pick that is not a file-system folder gives no path, and the result is empty.
    const bool isFolder = SHGetPathFromIDListW(chosen, path) != FALSE;
    // The item list is freed whether or not it gave a path.
    CoTaskMemFree(chosen);
    if (!isFolder) return std::nullopt;
    return Utf8FromWide(path);
}

std::optional<std::string> TfrmMain::BrowseForImageFile(const std::string& prompt) {
    const std::wstring title = WideFromUtf8(prompt);
    // 32768 wide characters, the longest path Windows allows with the long-path prefix.
    wchar_t path[32768] = {};
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = handle_;
    // Pairs of description and pattern, each ended by a nul, the whole list ended by a second nul.
    open.lpstrFilter = L"Disk images (*.img;*.dd;*.raw;*.bin;*.iso)\0*.img;*.dd;*.raw;*.bin;*.iso\0All files (*.*)\0*.*\0";
    open.lpstrFile = path;
    open.nMaxFile = static_cast<DWORD>(std::size(path));
    open.lpstrTitle = title.c_str();
    open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancel or an error gives no file.
    if (!GetOpenFileNameW(&open)) return std::nullopt;
    return Utf8FromWide(path);
}

bool TfrmMain::MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) {
    // True only on OK; with mbOK the box shows just the one button.
    const UINT style = MB_ICONINFORMATION | (buttons == TMessageButtons::mbOKCancel ? MB_OKCANCEL : MB_OK);
    return MessageBoxW(handle_, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), style) == IDOK;
}

namespace {

// Own ids above the system's button ids; kCountedOut is no button shown and is pressed only by the
// callback.
constexpr int kOpenFolderButton = 1001, kSearchAgainButton = 1002, kCountedOut = 1003;

// What the count-down box's callback needs: the text for the seconds left.
struct TCountDownState {
    const std::function<std::string(int)>* TextFor;
    // Seconds is the full count and Shown the number of seconds last put in the text.
    int Seconds = 0, Shown = 0;
};

HRESULT CALLBACK CountDownCallback(HWND dialog, UINT notification, WPARAM wParam, LPARAM, LONG_PTR data) {
    auto* state = reinterpret_cast<TCountDownState*>(data);
    // Only TDN_TIMER matters; every other notification keeps the dialog's default handling.
    if (notification != TDN_TIMER) return S_OK;
    // wParam is the milliseconds since the dialog opened, so with 30 seconds and 12400 ms left is
    // 18.
    const int left = state->Seconds - static_cast<int>(wParam / 1000);
    if (left <= 0) {
        // At zero the dialog closes as if kCountedOut had been pressed, which CountDown reads as
        // the count ending.
        SendMessageW(dialog, TDM_CLICK_BUTTON, kCountedOut, 0);
    } else if (left != state->Shown) {
        state->Shown = left;
        const std::wstring text = WideFromUtf8((*state->TextFor)(left));
        SendMessageW(dialog, TDM_SET_ELEMENT_TEXT, TDE_CONTENT, reinterpret_cast<LPARAM>(text.c_str()));
    }
    return S_OK;
}

}  // namespace

TSummaryChoice TfrmMain::ShowScanSummary(const TScanSummary& summary) {
    const std::wstring caption = WideFromUtf8(summary.Caption), text = WideFromUtf8(summary.Text);
    const std::wstring open = WideFromUtf8(summary.OpenFolderButton), again = WideFromUtf8(summary.SearchAgainButton),
                       close = WideFromUtf8(summary.CloseButton);
    // IDCANCEL as the close button lets Esc and the title bar's close act like it.
    const TASKDIALOG_BUTTON buttons[] = {
        {kOpenFolderButton, open.c_str()}, {kSearchAgainButton, again.c_str()}, {IDCANCEL, close.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = handle_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    // Enter opens the folder.
    config.nDefaultButton = kOpenFolderButton;
    int pressed = IDCANCEL;
    // If the task dialog cannot be shown, a message box gives only two choices: OK opens the
    // folder, anything else closes.
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) {
        // Without the task dialog: the summary alone, and the folder on OK.
        return MessageBoxW(handle_, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK
                   ? TSummaryChoice::scOpenFolder
                   : TSummaryChoice::scClose;
    }
    if (pressed == kOpenFolderButton) return TSummaryChoice::scOpenFolder;
    if (pressed == kSearchAgainButton) return TSummaryChoice::scSearchAgain;
    // Close, Esc and the title bar's close all give IDCANCEL, which TDF_ALLOW_DIALOG_CANCELLATION
    // allows.
    return TSummaryChoice::scClose;
}

bool TfrmMain::CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                         const std::string& cancelCaption) {
    // Shown starts at the full count, since the text for it is in the content from the start.
    TCountDownState state{&textFor, seconds, seconds};
    const std::wstring title = WideFromUtf8(caption), text = WideFromUtf8(textFor(seconds)),
                       cancel = WideFromUtf8(cancelCaption);
    const TASKDIALOG_BUTTON buttons[] = {{IDCANCEL, cancel.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = handle_;
    // TDF_CALLBACK_TIMER makes the dialog call CountDownCallback about five times a second.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_CALLBACK_TIMER | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 1;
    config.pButtons = buttons;
    config.pfCallback = CountDownCallback;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&state);
    int pressed = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr))) return false;  // no count, no power-off
    // Only the count reaching zero gives true; the cancel button, Esc or closing the dialog give
    // IDCANCEL.
    return pressed == kCountedOut;
}

bool TfrmMain::FontInstalled(const std::string& family) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    const std::wstring face = WideFromUtf8(family);
    // A face of LF_FACESIZE characters or more leaves no room for the closing nul and counts as
    // not installed; the rest of lfFaceName is still zero from its initialisation.
    if (face.size() >= LF_FACESIZE) return false;
    std::copy(face.begin(), face.end(), wanted.lfFaceName);
    bool found = false;
    HDC dc = GetDC(handle_);
    // The callback sets found and returns 0, which stops the enumeration at the first match.
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(handle_, dc);
    return found;
}

void TfrmMain::ApplyTypeface(const std::string& family) {
    faceName_ = WideFromUtf8(family);
    // Only Tahoma keeps the selector's own size; any other face draws the selector at the form's
    // size.
    selectorPixels_ = family != "Tahoma" ? formPixels_ : kSelectorFontPixels;
    RebuildFonts();
}

// Points at 96 pixels per inch; the fonts are made at the monitor's density.
void TfrmMain::SetFontPoints(int points) {
    // 9 points give MulDiv(9, 96, 72) = 12 pixels at 96 dpi; RebuildFonts scales these to the
    // monitor.
    formPixels_ = MulDiv(points, 96, 72);
    RebuildFonts();
}

// The width in device pixels of the current form font, at the monitor's density.
int TfrmMain::TextWidth(const std::string& text) { return TextExtent(handle_, formFont_, WideFromUtf8(text)).cx; }

// The system has no words of its own to load here; a right-to-left
// language mirrors the window's coordinates (FitControlsToTexts places the controls again).
void TfrmMain::UseToolkitLanguage(const std::string&, bool rightToLeft) { SetRightToLeft(rightToLeft); }

void TfrmMain::SetRightToLeft(bool rightToLeft) {
    // Sets or clears WS_EX_LAYOUTRTL on one window; a window already as wanted is left untouched.
    auto apply = [rightToLeft](HWND window) {
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
        const LONG_PTR wanted = rightToLeft ? style | WS_EX_LAYOUTRTL : style & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL);
        if (wanted != style) SetWindowLongPtrW(window, GWL_EXSTYLE, wanted);
    };
    apply(handle_);
    for (TWin32Control* control : controls_.All()) {
        if (control->Handle != nullptr && control->Handle != handle_) apply(control->Handle);
        // Radio items stand outside their group's window and are mirrored one by one.
        for (HWND button : control->RadioButtons) apply(button);
    }
}

// What each control's text needs at 96 dots per inch, measured in the font it is drawn with.
TTextNeeds TfrmMain::MeasureTextNeeds() {
    auto width = [this](HFONT font, const std::string& text) {
        // Unscaled turns a width in device pixels back into 96-dpi units, and one unit is added.
        return Unscaled(TextExtent(handle_, font, WideFromUtf8(text)).cx) + 1;
    };
    const std::map<std::string, HFONT> own = {{"Label13", taglineFont_}, {"Label2", productFont_}};
    TTextNeeds needs;
    // These labels are measured from their current captions, Label13 and Label2 in their own
    // fonts, with 2 units added.
    for (const char* name : {"Label13", "Label6", "Label3", "Label5", "Label2", "lblVersion", "Label8"}) {
        const auto found = own.find(name);
        needs[name] = width(found != own.end() ? found->second : formFont_, controls_.Find(name).Caption()) + 2;
    }
    // A check mark and the gap after it, then the text.
    const int mark = Unscaled(GetSystemMetrics(SM_CXMENUCHECK)) + 8;
    for (const char* name : {"chkShutdown", "chkCam", "chkApp", "chkDeep", "chkOtherKinds"})
        needs[name] = mark + width(formFont_, controls_.Find(name).Caption());
    // A group box needs its caption plus 24 units for the frame around it.
    needs["GroupBox1"] = width(formFont_, controls_.Find("GroupBox1").Caption()) + 24;
    int sort = width(formFont_, controls_.Find("grpSort").Caption()) + 24;
    // The radio group needs the wider of its caption and its widest item with its mark.
    for (const std::string& item : controls_.Find("grpSort").Items()) sort = std::max(sort, mark + width(formFont_, item) + 24);
    needs["grpSort"] = sort;
    int times = 0;
    // The elapsed-time field is made as wide as the widest of its samples.
    for (const std::string& sample : TimeFieldSamples()) times = std::max(times, width(formFont_, sample));
    needs["lblElapsedTime"] = times + 4;
    // The restored count gets room for eight digits and a space.
    needs["lblRestoredCount"] = width(formFont_, "99999999 ") + 4;
    return needs;
}

// Every control the fit knows is placed anew, at the monitor's density; the
// window's own coordinates are mirrored by the system for a right-to-left language.
void TfrmMain::FitControlsToTexts(bool) {
    TPlaces designed;
    designed["frmMain"] = {0, 0, kFormWidth, kFormHeight};
    // Only controls FitForm lays out, those named in FitParents, give their designed places.
    for (const TDesignedControl& design : DesignedControls())
        if (FitParents().count(design.Name) != 0) designed[design.Name] = {design.Left, design.Top, design.Width, design.Height};
    // The start button's width is the rules' own (its text plus 40).
    RECT button{};
    GetWindowRect(controls_.Find("btnRecover").Handle, &button);
    // Read from the window, so the fit starts from the width the button has now rather than the
    // designed one.
    designed["btnRecover"].Width = Unscaled(button.right - button.left);
    const TFittedForm fitted = FitForm(designed, MeasureTextNeeds());

    RECT frame{0, 0, Scaled(fitted.Width), Scaled(fitted.Height)};
    // The fitted size is a client size; the same style as at creation turns it into the window
    // size.
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    SetWindowPos(handle_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const auto& [name, place] : fitted.Places) {
        if (name == "frmMain") continue;
        TWin32Control& control = controls_.Find(name);
        // The status bar is skipped: it docks and sizes itself.
        if (control.Handle == nullptr || control.Kind() == K::ckStatusBar) continue;
        // Group boxes hold no windows: their items stand in the group's parent.
        int left = place.Left, top = place.Top;
        const std::string& parent = FitParents().at(name);
        // Only GroupBox1's items are offset: their places are relative to the group, while their
        // windows stand in its parent.
        if (parent == "GroupBox1") {
            left += fitted.Places.at(parent).Left;
            top += fitted.Places.at(parent).Top;
        }
        // A combo box's height is that of its open list; the closed box keeps its own.
        const int height = control.Kind() == K::ckComboBox ? Scaled(place.Height + 400) : Scaled(place.Height);
        SetWindowPos(control.Handle, nullptr, Scaled(left), Scaled(top), Scaled(place.Width), height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // After the controls are placed, everything that depends on them follows: selector height,
    // picture strip, radio items, sheets, status bar, then the Alt letters for the new captions
    // and a full repaint.
    if (MaxItemHeight > 0) SetSelectorHeight(MaxItemHeight);
    // The sheet is the fitted page control's width less kSheetInset.
    PlaceThumbnailStrip(fitted.Places.at("PageControl1").Width - kSheetInset);
    controls_.Find("grpSort").ArrangeRadioButtons();
    LayoutPages();
    FitStatusBar();
    MarkMnemonics();
    InvalidateRect(handle_, nullptr, TRUE);
}

// Alt+letter for the tabs, the buttons and the check boxes of this language:
// the system finds buttons and check boxes by their marked letter itself.
void TfrmMain::MarkMnemonics() {
    std::vector<std::string> captions;
    for (const std::string& name : MnemonicControlNames()) captions.push_back(controls_.Find(name).Caption());
    // marked[i] belongs to the i-th name of MnemonicControlNames, the same order the captions were
    // gathered in.
    const std::vector<std::string> marked = WithMnemonics(captions);
    for (size_t i = 0; i < marked.size(); ++i) controls_.Find(MnemonicControlNames()[i]).SetMarkedCaption(marked[i]);
}

// Tabs are no dialog controls: the system does not look at their letters.
bool TfrmMain::SelectTabByMnemonic(wchar_t key) {
    // While the form is disabled, with a modal box open, Alt+letter selects no tab.
    if (!IsWindowEnabled(handle_)) return false;
    wchar_t lower[2] = {key, 0};
    // The key is lowered before it is compared with the letter each marked caption gives.
    CharLowerW(lower);
    const std::string letter = Utf8FromWide(lower);
    for (const std::string& name : MnemonicControlNames()) {
        TWin32Control& control = controls_.Find(name);
        if (control.Kind() != K::ckTabSheet || MnemonicLetter(control.MarkedCaption()) != letter) continue;
        ShowTab(control.TabIndex);
        return true;
    }
    return false;
}

void TfrmMain::PlaceProgressBarInStatusBar() {
    HWND bar = controls_.Find("pbMainProgress").Handle;
    HWND status = controls_.Find("sbMain").Handle;
    SetParent(bar, status);
    // The static edge is taken off; SWP_FRAMECHANGED makes the window work out its frame again
    // without it.
    SetWindowLongPtrW(bar, GWL_EXSTYLE, GetWindowLongPtrW(bar, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_STATICEDGE));
    SetWindowPos(bar, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    RECT panel{};
    // Part 0's rectangle in the status bar's coordinates, where the progress bar now stands.
    SendMessageW(status, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&panel));
    PlaceProgressBar(panel);
}

void TfrmMain::ShowApplicationIcon() {
    // Icon resource 1 loaded at 32 by 32; without it the image control stays empty.
    auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    if (icon != nullptr) SendMessageW(controls_.Find("imgAppIcon").Handle, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void TfrmMain::FocusHeaderBand() { SetFocus(controls_.Find("Panel1").Handle); }

// The height of the text in the selector's font, in device pixels.
int TfrmMain::SelectorTextHeight(const std::string& text) { return TextExtent(handle_, selectorFont_, WideFromUtf8(text)).cy; }

// The closed box is as high as asked: its face takes the height less its frame.
void TfrmMain::SetSelectorHeight(int height) {
    HWND selector = controls_.Find("cbb1").Handle;
    if (selector == nullptr) return;
    // CB_SETITEMHEIGHT with -1 sets the face and the box adds its frame, so up to three tries
    // correct the face by the difference: for 28 the face is 22, and a box of 30 makes the next
    // face 20.
    int face = height - 6;
    // A face of zero or less stops the tries, for a height too small for any face.
    for (int attempt = 0; attempt < 3 && face > 0; ++attempt) {
        SendMessageW(selector, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), face);
        const int measured = WindowHeight(selector);
        if (measured == height) break;
        face += height - measured;
    }
}

void TfrmMain::ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    MSG message;
    // A nested loop for waits of the rules: it wakes at least every 20 ms to test done and the
    // deadline, and empties the queue each time.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

// Ends the loop the way the close button does, so the window's tear-down runs.
void TfrmMain::Quit() {
    // Posting leaves the close to the message loop, which then runs WM_CLOSE and so FormCloseQuery
    // and FormDestroy.
    if (handle_ != nullptr) PostMessageW(handle_, WM_CLOSE, 0, 0);
}

void TfrmMain::ShowError(const std::string& text) {
    // A modal error box owned by the form, with the program's name as its title.
    MessageBoxW(handle_, WideFromUtf8(text).c_str(), L"Orvella", MB_OK | MB_ICONERROR);
}

std::string TfrmMain::DriveItemIcon(const TDriveEntry& drive, bool pickerItem) const {
    // The picker item gets an empty name and so the folder icon; an image file its own path; a
    // drive its letter followed by a backslash, the root of the drive.
    if (pickerItem) return {};
    if (drive.Kind == TDriveKind::Image) return drive.DevicePath;
    return drive.Letter + "\\";
}

}  // namespace orvella
