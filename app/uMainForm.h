#pragma once
// TfrmMain: the main window as a Qt form. Its widgets come from uMainForm.ui
// under their designed names; its rules come from TMainWindow, which it
// gives the controls and the toolkit's services.

#include <QWidget>
#include <memory>

#include "app/QtControl.h"
#include "window/FormFit.h"
#include "window/MainWindow.h"

class QLabel;
class QListWidget;
class QPainter;
class QRect;
class QTimer;
class QTranslator;
namespace Ui {
class frmMain;
}

namespace orvella {

class TfrmMain : public QWidget, public TMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(std::vector<std::string> imageFiles = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The control interface of the rules, also used by the tests.
    IControl& Control(const std::string& name) override;

    // One item of the language selector, black on white (cbb1MeasureItem sizes them).
    void cbb1DrawItem(QPainter& painter, int index, const QRect& rect);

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
    void PlaceProgressBarInStatusBar() override;
    void ShowApplicationIcon() override;
    void FocusHeaderBand() override;
    int SelectorTextHeight(const std::string& text) override;
    void SetSelectorHeight(int height) override;
    void ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override;
    void Quit() override;
    void ShowError(const std::string& text) override;
    void ClearThumbnails() override;
    void AddNewestThumbnail(const TThumbnailItem& item) override;
    void RemoveOldestThumbnail() override;
    void ShowThumbnailTexts(const std::string& notShown, const std::string& hint) override;

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetDesignedFonts();
    void BuildStatusBar();
    void BuildRadioGroup();
    void BuildLanguageSelector();
    void BuildThumbnailStrip();
    void PlaceThumbnailStrip(int sheetWidth);
    void ConnectEvents();
    void CentreOnScreen();
    bool WouldPickTheImageItem(const QEvent* event) const;
    void MarkMnemonics();
    void RecordDesignedPlaces();
    TTextNeeds MeasureTextNeeds() const;

    std::unique_ptr<Ui::frmMain> ui_;
    TQtControls controls_;
    QTimer* tmrElapsedTimeTicker_ = nullptr;
    QWidget* progressPanel_ = nullptr;  // panel 0 of the status bar
    QListWidget* thumbnails_ = nullptr;     // the saved pictures, in the Recovery tab's free part
    QLabel* thumbnailsNotShown_ = nullptr;  // and how many it does not show
    QString thumbnailHint_;
    TPlaces designedPlaces_;  // as uMainForm.ui places them, for the fit of each language
    std::unique_ptr<QTranslator> qtTranslator_;  // Qt's own texts in the window's language
};

}  // namespace orvella
