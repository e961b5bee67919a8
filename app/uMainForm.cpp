#include "app/uMainForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QImage>
#include <QPixmap>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QAbstractItemView>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QTranslator>

#include "app/LanguageSelector.h"
#include "app/QtMainThreadDispatcher.h"
#include "app/StatusTextPanel.h"
#include "app/StopSignals.h"
#include "ui_uMainForm.h"
#include "window/LanguageSelector.h"
#include "window/Mnemonics.h"

namespace orvella {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Character heights are set in pixels; the window does not scale
// them with the screen.
void SetPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

}  // namespace

TfrmMain::TfrmMain(std::vector<std::string> imageFiles, QWidget* parent)
    : QWidget(parent), TMainWindow(std::move(imageFiles)), ui_(std::make_unique<Ui::frmMain>()), controls_(this) {
    InstallQtMainThreadDispatcher();
    ui_->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(719, 458);
    RecordDesignedPlaces();
    SetDesignedFonts();
    BuildStatusBar();
    BuildRadioGroup();
    BuildLanguageSelector();
    BuildThumbnailStrip();

    tmrElapsedTimeTicker_ = new QTimer(this);
    tmrElapsedTimeTicker_->setObjectName("tmrElapsedTimeTicker");
    tmrElapsedTimeTicker_->setInterval(1000);

    Control("lbl3").SetCaption(MakerAddress());
    ui_->chkShutdown->raise();  // its text stays readable over the progress panel
    ConnectEvents();
    CentreOnScreen();
}

TfrmMain::~TfrmMain() = default;

IControl& TfrmMain::Control(const std::string& name) { return controls_.Find(name); }

void TfrmMain::SetDesignedFonts() {
    SetPixelSize(this, 16);
    SetPixelSize(ui_->Label1, 20);
    SetPixelSize(ui_->Label13, 11);
    SetPixelSize(ui_->cbb1, 15);
    SetPixelSize(ui_->Label2, 15);
}

void TfrmMain::BuildStatusBar() {
    progressPanel_ = new QWidget(ui_->sbMain);
    progressPanel_->setObjectName("sbMainProgressPanel");
    progressPanel_->setFixedWidth(100);
    progressPanel_->installEventFilter(this);
    ui_->sbMain->addWidget(progressPanel_);
    auto* textPanel = new TStatusTextPanel(ui_->sbMain);
    textPanel->SetText("Ready!");
    ui_->sbMain->addWidget(textPanel, 1);
}

void TfrmMain::BuildRadioGroup() {
    std::vector<std::string> items;
    for (const QString& item : ui_->grpSort->property("items").toStringList()) items.push_back(item.toStdString());
    IControl& group = Control("grpSort");
    group.SetItems(items);
    group.SetItemIndex(ui_->grpSort->property("itemIndex").toInt());
}

// Under the scan's figures, across the tab: one row of small pictures that
// scrolls sideways, and under it the count of those it does not show. Both
// appear with the first scan.
void TfrmMain::BuildThumbnailStrip() {
    thumbnails_ = new QListWidget(ui_->TabSheet1);
    thumbnails_->setObjectName("lvThumbnails");
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::LeftToRight);
    thumbnails_->setWrapping(false);
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setIconSize(QSize(TThumbnailStrip::kSide, TThumbnailStrip::kSide));
    thumbnails_->setGridSize(QSize(TThumbnailStrip::kSide + 8, TThumbnailStrip::kSide + 8));
    thumbnails_->setUniformItemSizes(true);
    thumbnails_->setSelectionMode(QAbstractItemView::SingleSelection);
    thumbnails_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    thumbnails_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    thumbnails_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbnails_->hide();
    thumbnailsNotShown_ = new QLabel(ui_->TabSheet1);
    thumbnailsNotShown_->setObjectName("lblThumbnailsNotShown");
    thumbnailsNotShown_->hide();
    PlaceThumbnailStrip(ui_->PageControl1->width() - kSheetInset);
}

void TfrmMain::PlaceThumbnailStrip(int sheetWidth) {
    // The list's height holds a row of pictures and the scroll bar under it.
    const int listHeight = TThumbnailStrip::kSide + 26;
    thumbnails_->setGeometry(2, 232, sheetWidth - 6, listHeight);
    thumbnailsNotShown_->setGeometry(4, 233 + listHeight, sheetWidth - 10, 18);
}

void TfrmMain::ClearThumbnails() {
    thumbnails_->clear();
    thumbnailsNotShown_->clear();
    thumbnails_->show();
    thumbnailsNotShown_->show();
}

// A picture that could not be decoded shows the theme's "missing image".
void TfrmMain::AddNewestThumbnail(const TThumbnailItem& item) {
    QPixmap pixmap;
    const TThumbnail& picture = item.Picture;
    if (!picture.Empty())
        pixmap = QPixmap::fromImage(
            QImage(picture.Rgb.data(), picture.Width, picture.Height, picture.Width * 3, QImage::Format_RGB888));
    const QIcon icon = pixmap.isNull() ? QIcon::fromTheme("image-missing", style()->standardIcon(QStyle::SP_FileIcon))
                                       : QIcon(pixmap);
    auto* entry = new QListWidgetItem(icon, QString());
    entry->setData(Qt::UserRole, Q(item.Path));
    entry->setToolTip(Q(item.Path) + "\n" + thumbnailHint_);
    thumbnails_->insertItem(0, entry);
}

void TfrmMain::RemoveOldestThumbnail() {
    if (thumbnails_->count() > 0) delete thumbnails_->takeItem(thumbnails_->count() - 1);
}

void TfrmMain::ShowThumbnailTexts(const std::string& notShown, const std::string& hint) {
    thumbnailsNotShown_->setText(Q(notShown));
    // On each picture rather than on the strip: the strip's hint is no
    // pack's [hints] entry, and the caption dump lists widgets' hints.
    thumbnailHint_ = Q(hint);
    thumbnails_->setAccessibleName(thumbnailHint_);
    for (int i = 0; i < thumbnails_->count(); ++i) {
        QListWidgetItem* entry = thumbnails_->item(i);
        entry->setToolTip(entry->data(Qt::UserRole).toString() + "\n" + thumbnailHint_);
    }
}

void TfrmMain::ConnectEvents() {
    connect(ui_->btnRecover, &QPushButton::clicked, this, [this] { btnRecoverOnClick(); });
    connect(ui_->chkShutdown, &QCheckBox::toggled, this, [this] { chkShutdownClick(); });
    connect(ui_->chkCam, &QCheckBox::toggled, this, [this] { OptionClick(Control("chkCam")); });
    connect(ui_->chkApp, &QCheckBox::toggled, this, [this] { OptionClick(Control("chkApp")); });
    connect(ui_->chkDeep, &QCheckBox::toggled, this, [this] { OptionClick(Control("chkDeep")); });
    connect(ui_->chkOtherKinds, &QCheckBox::toggled, this, [this] { OptionClick(Control("chkOtherKinds")); });
    auto* sortButtons = ui_->grpSort->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
    connect(sortButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) OptionClick(Control("grpSort"));
    });
    connect(ui_->cbbRecoverDrive, &QComboBox::activated, this, [this] { cbbRecoverDriveSelect(); });
    connect(tmrElapsedTimeTicker_, &QTimer::timeout, this, [this] { tmrElapsedTimeTickerTimer(); });
    // A double-click, or Enter on the chosen picture.
    connect(thumbnails_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ThumbnailDoubleClick(thumbnails_->row(item)); });
    ui_->lbl3->installEventFilter(this);
    connect(ui_->cbb1, &QComboBox::activated, this, [this] { cbb1Select(); });
    // btn2 stays hidden but in a translators' build, where it gives the caption dump.
#ifdef ORVELLA_SHOW_CAPTION_DUMP
    ui_->btn2->setVisible(true);
#endif
    connect(ui_->btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    // Tab runs through the page's controls, then the language list, then the tabs.
    QWidget* order[] = {ui_->cbbRecoverDrive, ui_->btnRecover, ui_->chkShutdown, ui_->chkOtherKinds, ui_->chkCam,
                        ui_->chkApp, ui_->chkDeep, ui_->cbb1, ui_->PageControl1->findChild<QTabBar*>()};
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    // Enter starts the search wherever the focus is not on another button.
    ui_->btnRecover->setDefault(true);
    ui_->cbbRecoverDrive->installEventFilter(this);
}

// The drive list's last item asks for an image file in a dialog: only a
// deliberate pick (a click or Enter in the open list) may get there, never a
// turn of the wheel or an arrow key on the closed box on the way to another drive.
bool TfrmMain::WouldPickTheImageItem(const QEvent* event) const {
    const QComboBox* drives = ui_->cbbRecoverDrive;
    if (drives->view()->isVisible() || drives->count() < 2) return false;
    const int last = drives->count() - 1;
    if (event->type() == QEvent::Wheel)
        return static_cast<const QWheelEvent*>(event)->angleDelta().y() < 0 && drives->currentIndex() >= last - 1;
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->modifiers() & Qt::AltModifier) return false;  // Alt+Down opens the list
    switch (key->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            return drives->currentIndex() >= last - 1;
        case Qt::Key_End:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && ui_->btnRecover->isVisible() && ui_->btnRecover->isEnabled()) {
        ui_->btnRecover->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmMain::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->cbbRecoverDrive && WouldPickTheImageItem(event)) return true;
    if (watched == ui_->cbb1 && event->type() == QEvent::Paint) {
        PaintClosedSelector(*ui_->cbb1, [this](QPainter& painter, int index, const QRect& rect) {
            cbb1DrawItem(painter, index, rect);
        });
        return true;
    }
    if (watched == ui_->lbl3 && event->type() == QEvent::MouseButtonRelease) {
        urlClick();
        return true;
    }
    // Panel 0 of the status bar carries the progress bar over its whole face.
    if (watched == progressPanel_ && event->type() == QEvent::Resize &&
        ui_->pbMainProgress->parentWidget() == progressPanel_)
        ui_->pbMainProgress->setGeometry(0, 0, progressPanel_->width() - 1, progressPanel_->height());
    return QWidget::eventFilter(watched, event);
}

// A stop signal ends the program without a question; the user's close asks
// first during a scan.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (StopSignalReceived() || FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------- language selector

void TfrmMain::BuildLanguageSelector() {
    QComboBox* selector = ui_->cbb1;
    selector->setItemDelegate(new TLanguageItemDelegate([this](int index) { return cbb1MeasureItem(index); },
                                                        [this](QPainter& painter, int index, const QRect& rect) {
                                                            cbb1DrawItem(painter, index, rect);
                                                        },
                                                        selector));
    // Items are measured as they are added, so the closed box has its height
    // before the list is ever opened.
    connect(selector->model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int i = first; i <= last; ++i) cbb1MeasureItem(i);
    });
    selector->installEventFilter(this);
}

int TfrmMain::SelectorTextHeight(const std::string& text) {
    return QFontMetrics(ui_->cbb1->font()).boundingRect(Q(text)).height();
}

void TfrmMain::SetSelectorHeight(int height) { ui_->cbb1->resize(ui_->cbb1->width(), height); }

void TfrmMain::cbb1DrawItem(QPainter& painter, int index, const QRect& rect) {
    painter.setFont(ui_->cbb1->font());
    painter.fillRect(rect, Qt::white);
    painter.setPen(Qt::black);
    // Padded on both sides: a right-to-left window sets the names against the right edge.
    const QRect text = rect.adjusted(kSelectorTextLeft, kSelectorTextTop, -kSelectorTextLeft, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ui_->cbb1->itemText(index));
}

// ---------------------------------------------------------------- toolkit services

// Once a stop signal came, every box and dialog answers "Cancel" unshown:
// the window is closing, and asking again must not keep it open.

std::optional<std::string> TfrmMain::BrowseForFolder(const std::string& prompt) {
    if (StopSignalReceived()) return std::nullopt;
    const QString folder = QFileDialog::getExistingDirectory(this, Q(prompt), QString(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<std::string> TfrmMain::BrowseForImageFile(const std::string& prompt) {
    if (StopSignalReceived()) return std::nullopt;
    const QString file = QFileDialog::getOpenFileName(
        this, Q(prompt), QString(), tr("Disk images (*.img *.dd *.raw *.bin *.iso *.dmg);;All files (*)"));
    if (file.isEmpty()) return std::nullopt;
    return file.toStdString();
}

bool TfrmMain::MessageBox(const std::string& text, const std::string& caption, TMessageButtons buttons) {
    if (StopSignalReceived()) return false;
    QMessageBox box(QMessageBox::Information, Q(caption), Q(text).replace("\r\n", "\n"),
                    buttons == TMessageButtons::mbOKCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    this);
    return box.exec() == QMessageBox::Ok;
}

TSummaryChoice TfrmMain::ShowScanSummary(const TScanSummary& summary) {
    if (StopSignalReceived()) return TSummaryChoice::scClose;
    QMessageBox box(QMessageBox::Information, Q(summary.Caption), Q(summary.Text), QMessageBox::NoButton, this);
    QPushButton* open = box.addButton(Q(summary.OpenFolderButton), QMessageBox::ActionRole);
    QPushButton* again = box.addButton(Q(summary.SearchAgainButton), QMessageBox::ActionRole);
    QPushButton* close = box.addButton(Q(summary.CloseButton), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    box.setEscapeButton(close);
    box.exec();
    if (box.clickedButton() == open) return TSummaryChoice::scOpenFolder;
    if (box.clickedButton() == again) return TSummaryChoice::scSearchAgain;
    return TSummaryChoice::scClose;
}

// A box whose text counts down once a second; Cancel (or Escape, or closing
// it) stops the count.
bool TfrmMain::CountDown(const std::string& caption, const std::function<std::string(int)>& textFor, int seconds,
                         const std::string& cancelCaption) {
    if (StopSignalReceived()) return false;
    QMessageBox box(QMessageBox::Warning, Q(caption), Q(textFor(seconds)), QMessageBox::NoButton, this);
    QPushButton* cancel = box.addButton(Q(cancelCaption), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    int left = seconds;
    bool ranOut = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        --left;
        box.setText(Q(textFor(left)));
        if (left <= 0) {
            ranOut = true;
            box.done(0);
        }
    });
    tick.start(1000);
    box.exec();
    return ranOut;
}

bool TfrmMain::FontInstalled(const std::string& family) { return QFontDatabase::hasFamily(Q(family)); }

void TfrmMain::ApplyTypeface(const std::string& family) {
    QFont windowFont = font();
    windowFont.setFamily(Q(family));
    setFont(windowFont);
    QFont selectorFont = ui_->cbb1->font();
    selectorFont.setFamily(Q(family));
    if (family != "Tahoma") selectorFont.setPixelSize(QFontInfo(windowFont).pixelSize());
    ui_->cbb1->setFont(selectorFont);
}

void TfrmMain::SetFontPoints(int points) {
    QFont windowFont = font();
    windowFont.setPointSize(points);
    setFont(windowFont);
}

int TfrmMain::TextWidth(const std::string& text) { return QFontMetrics(font()).horizontalAdvance(Q(text)); }

// Qt's own words (dialog buttons, the file dialogs) come from its catalogues
// of the same language; a language Qt has none for leaves them in English.
// The reading direction goes to the whole application, so that message
// boxes and file dialogs read the same way as the window.
void TfrmMain::UseToolkitLanguage(const std::string& locale, bool rightToLeft) {
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (qtTranslator_) {
        QCoreApplication::removeTranslator(qtTranslator_.get());
        qtTranslator_.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QLocale(Q(locale)), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        qtTranslator_ = std::move(translator);
    }
}

void TfrmMain::RecordDesignedPlaces() {
    designedPlaces_["frmMain"] = {0, 0, width(), height()};
    for (const auto& [name, parent] : FitParents())
        if (const QWidget* widget = findChild<QWidget*>(Q(name))) {
            const QRect place = widget->geometry();
            designedPlaces_[name] = {place.x(), place.y(), place.width(), place.height()};
        }
}

// What each control's text needs in the font it is drawn with now.
TTextNeeds TfrmMain::MeasureTextNeeds() const {
    TTextNeeds needs;
    auto advance = [](const QWidget* widget, const QString& text) {
        return QFontMetrics(widget->font()).horizontalAdvance(text);
    };
    for (const char* name : {"Label13", "Label6", "Label3", "Label5", "Label2", "lblVersion", "Label8"}) {
        const auto* label = findChild<QLabel*>(name);
        needs[name] = advance(label, label->text()) + 2;
    }
    for (const char* name : {"chkShutdown", "chkCam", "chkApp", "chkDeep", "chkOtherKinds"})
        needs[name] = findChild<QWidget*>(name)->sizeHint().width();
    // A group's title sits inside its frame; the radio buttons 12 pixels in from each side.
    needs["GroupBox1"] = advance(ui_->GroupBox1, ui_->GroupBox1->title()) + 24;
    int sort = advance(ui_->grpSort, ui_->grpSort->title()) + 24;
    for (const QRadioButton* item : ui_->grpSort->findChildren<QRadioButton*>()) sort = std::max(sort, item->sizeHint().width() + 24);
    needs["grpSort"] = sort;
    int times = 0;
    for (const std::string& sample : TimeFieldSamples()) times = std::max(times, advance(ui_->lblElapsedTime, Q(sample)));
    needs["lblElapsedTime"] = times + 4;
    needs["lblRestoredCount"] = advance(ui_->lblRestoredCount, "99999999 ") + 4;
    return needs;
}

void TfrmMain::FitControlsToTexts(bool rightToLeft) {
    TPlaces designed = designedPlaces_;
    // The start button's width is the rules' own (its text plus 40), the
    // language selector's height too (its tallest item); the fit changes neither.
    designed["btnRecover"].Width = ui_->btnRecover->width();
    designed["cbb1"].Height = ui_->cbb1->height();
    const TFittedForm fitted = FitForm(designed, MeasureTextNeeds());
    setFixedSize(fitted.Width, fitted.Height);
    for (const auto& [name, place] : rightToLeft ? MirroredPlaces(fitted) : fitted.Places)
        if (name != "frmMain") findChild<QWidget*>(Q(name))->setGeometry(place.Left, place.Top, place.Width, place.Height);
    // The strip spans the sheet whatever its width; mirrored, it stays where it is.
    PlaceThumbnailStrip(fitted.Places.at("PageControl1").Width - kSheetInset);
    ArrangeRadioButtons(ui_->grpSort);
    MarkMnemonics();
}

// Alt+letter for the tabs, the buttons and the check boxes of this language.
void TfrmMain::MarkMnemonics() {
    std::vector<std::string> captions;
    for (const std::string& name : MnemonicControlNames()) captions.push_back(Control(name).Caption());
    const std::vector<std::string> marked = WithMnemonics(captions);
    for (size_t i = 0; i < marked.size(); ++i) controls_.Find(MnemonicControlNames()[i]).SetMarkedCaption(marked[i]);
}

void TfrmMain::PlaceProgressBarInStatusBar() {
    ui_->pbMainProgress->setParent(progressPanel_);
    ui_->pbMainProgress->setGeometry(0, 0, progressPanel_->width() - 1, progressPanel_->height());
    ui_->pbMainProgress->show();
}

void TfrmMain::ShowApplicationIcon() { ui_->imgAppIcon->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32)); }

void TfrmMain::FocusHeaderBand() { ui_->Panel1->setFocus(); }

void TfrmMain::ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done()) return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeout.count()) loop.quit();
    });
    poll.start(20);
    loop.exec();
}

void TfrmMain::Quit() { QCoreApplication::quit(); }

void TfrmMain::ShowError(const std::string& text) {
    if (StopSignalReceived()) return;
    QMessageBox::critical(this, windowTitle(), Q(text));
}

}  // namespace orvella
