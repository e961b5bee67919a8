#pragma once
// TfrmMain: the main window as a native Win32 form. Its controls carry the
// designed names, places and sizes (winapp/FormLayout.cpp, the same as the Qt
// form's uMainForm.ui); its rules come from TMainWindow, which it gives the
// controls and the system's services.

#include <windows.h>
#include <commctrl.h>
// The rules' own MessageBox, not the system's macro of that name.
#undef MessageBox

#include <string>
#include <vector>

#include "winapp/Win32Control.h"
#include "window/FormFit.h"
#include "window/MainWindow.h"

namespace orvella {

class TfrmMain : public TMainWindow {
public:
    explicit TfrmMain(std::vector<std::string> imageFiles = {});
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The control interface of the rules, also used by the tests.
    IControl& Control(const std::string& name) override;
    HWND Handle() const { return handle_; }
    HWND ControlHandle(const std::string& name) { return controls_.Find(name).Handle; }

    void Show();
    // Brings a page of PageControl1 to the front, as a click on its tab does.
    void ShowTab(int index);
    // Alt+letter of a tab: true when a tab has the letter and is now shown.
    bool SelectTabByMnemonic(wchar_t key);
    // Whether closing the window ends the thread's message loop.
    bool QuitOnClose = true;

protected:
    std::optional<std::string> BrowseForFolder(const std::string& prompt) override;
    std::optional<std::string> BrowseForImageFile(const std::string& prompt) override;
    bool MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) override;
    TSummaryChoice ShowScanSummary(const TScanSummary& summary) override;
    bool CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                   const std::string& cancelCaption) override;
    bool FontInstalled(const std::string& family) override;
    void ApplyTypeface(const std::string& family) override;
    void SetFontPoints(int points) override;
    int TextWidth(const std::string& text) override;
    void UseToolkitLanguage(const std::string& locale, bool rightToLeft) override;
    void FitControlsToTexts(bool rightToLeft) override;
    void MarkMnemonics();
    void PlaceProgressBarInStatusBar() override;
    void ShowApplicationIcon() override;
    void FocusHeaderBand() override;
    int SelectorTextHeight(const std::string& text) override;
    void SetSelectorHeight(int height) override;
    void ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    void Quit() override;
    void ShowError(const std::string& text) override;
    // The shell is asked for a drive's icon by its root, for an image's by its file.
    std::string DriveItemIcon(const TDriveEntry& drive, bool pickerItem) const override;
    void ClearThumbnails() override;
    void AddNewestThumbnail(const TThumbnailItem& item) override;
    void RemoveOldestThumbnail() override;
    void ShowThumbnailTexts(const std::string& notShown, const std::string& hint) override;

private:
    static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(HWND child, UINT code);
    LRESULT OnNotify(const NMHDR& header);
    void OnMeasureItem(MEASUREITEMSTRUCT& item);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    LRESULT OnColorChild(HDC dc, HWND child);

    void CreateFormWindow();
    void CreateControls();
    void CreateControl(const TDesignedControl& design);
    void AddTooltips();
    void RebuildFonts();
    void LayoutPages();
    void FitStatusBar();
    void PlaceProgressBar(const RECT& panel);
    void DrawLabel(const DRAWITEMSTRUCT& item, const TWin32Control& label);
    void DrawSelectorItem(const DRAWITEMSTRUCT& item);
    void PaintStatusText(const DRAWITEMSTRUCT& item);
    void CentreOnScreen();
    void CreateThumbnailStrip();
    void PlaceThumbnailStrip(int sheetWidth);
    HBITMAP ThumbnailBitmap(const TThumbnail& picture) const;
    TTextNeeds MeasureTextNeeds();
    void SetRightToLeft(bool rightToLeft);
    // Designed pixels at the monitor's dots per inch, and back.
    int Scaled(int designed) const { return MulDiv(designed, dpi_, 96); }
    int Unscaled(int pixels) const { return MulDiv(pixels, 96, dpi_); }

    HWND handle_ = nullptr;
    TWin32Controls controls_;
    std::wstring faceName_ = L"Arial Unicode MS";
    int formPixels_ = kFormFontPixels;
    int selectorPixels_ = kSelectorFontPixels;
    HFONT formFont_ = nullptr, selectorFont_ = nullptr;
    HFONT titleFont_ = nullptr, taglineFont_ = nullptr, productFont_ = nullptr;  // Label1, Label13, Label2
    std::wstring tipText_;  // the text a tool tip is showing
    bool closed_ = false;
    int dpi_ = 96;  // of the monitor the window is on
    LRESULT driveSelection_ = 0;  // the drive list's item before the user's last key or pick
    // The saved pictures: a list view in icon mode over an image list whose
    // slots are used again as the oldest pictures leave, so that it stays
    // within the strip's bound; and the count of those it does not show.
    HWND thumbnails_ = nullptr;
    HWND thumbnailsNotShown_ = nullptr;
    HIMAGELIST thumbnailImages_ = nullptr;
    std::vector<int> freeImageSlots_;
};

}  // namespace orvella
