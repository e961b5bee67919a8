// orvella-screenshots: renders the window's three tabs into PNG files for the
// README, on whatever platform Qt is given (offscreen by default).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app/uMainForm.h"

using namespace orvella;

namespace {

void Settle(int milliseconds);

// The window as a first start shows it, with its settings kept out of the way.
class TScreenshotForm : public TfrmMain {
public:
    explicit TScreenshotForm(QString settingsFolder) : settingsFolder_(std::move(settingsFolder)) {}

protected:
    std::string SettingsFileName() const override { return (settingsFolder_ + "/settings.ini").toStdString(); }

public:
    // The strip as a scan fills it: each picture written, then reported saved.
    void ShowSavedPictures(const QStringList& pictures) {
        StartThumbnails();
        for (const QString& picture : pictures) {
            PictureSaved(picture.toStdString());
            Settle(40);
        }
    }

private:
    QString settingsFolder_;
};

void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Holiday pictures as a card gives them back: a sky, a sun and hills, in
// the light of a different hour each, written as JPEG files.
QStringList PaintPictures(const QString& folder, int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        QImage picture(i % 4 == 3 ? 480 : 640, i % 4 == 3 ? 640 : 480, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const int hue = (200 + i * 23) % 360;
        QLinearGradient sky(0, 0, 0, picture.height());
        sky.setColorAt(0, QColor::fromHsv(hue, 160, 230));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
        painter.fillRect(picture.rect(), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromHsv((40 + i * 11) % 60, 200, 255));
        painter.drawEllipse(QPoint(120 + (i * 97) % 400, 90 + (i * 31) % 80), 45, 45);
        for (int hill = 0; hill < 3; ++hill) {
            painter.setBrush(QColor::fromHsv((90 + i * 17 + hill * 25) % 360, 150, 170 - hill * 40));
            painter.drawEllipse(QPoint(hill * 260 - 60 + (i * 53) % 120, picture.height() - 40 + hill * 30), 330, 170);
        }
        painter.end();
        const QString file = QString("%1/%2.jpg").arg(folder).arg(i + 1);
        if (picture.save(file, "JPG", 90)) files << file;
    }
    return files;
}

bool Save(const QImage& image, const QString& file) {
    if (!image.save(file)) {
        std::fprintf(stderr, "orvella-screenshots: cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The window as it starts in language, with the language selector dropped
// down over it (the list is a window of its own, so it is painted in).
bool ShootLanguage(const QString& folder, const char* language, const QString& file) {
    QTemporaryDir settings;
    QFile stored(settings.path() + "/settings.ini");
    if (!stored.open(QIODevice::WriteOnly)) return false;
    stored.write(QByteArray("[main]\r\nLanguage=") + language + "\r\n");
    stored.close();

    TScreenshotForm form(settings.path());
    form.FormCreate();
    form.show();
    Settle(1500);
    auto* selector = form.findChild<QComboBox*>("cbb1");
    selector->showPopup();
    Settle(300);
    // The open list may reach past the window: the picture grows to hold both.
    const QPixmap window = form.grab();
    QWidget* popup = selector->view()->window();
    const QRect list(form.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->size());
    const QRect whole = QRect(QPoint(0, 0), window.size()).united(list);
    QImage shot(whole.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    painter.drawPixmap(-whole.topLeft(), window);
    painter.drawPixmap(list.topLeft() - whole.topLeft(), popup->grab());
    painter.end();
    selector->hidePopup();
    const bool saved = Save(shot, folder + "/" + file);
    form.FormDestroy();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":/orvella/orvella.png"));
    if (argc != 2) {
        std::fprintf(stderr, "Usage: orvella-screenshots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir settings;

    TScreenshotForm form(settings.path());
    form.FormCreate();
    form.show();
    Settle(1500);  // the drive list arrives from its worker
    auto* tabs = form.findChild<QTabWidget*>("PageControl1");
    const char* const names[] = {"recover.png", "settings.png", "about.png"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        Settle(200);
        const QString file = folder + "/" + names[i];
        if (!form.grab().save(file)) {
            std::fprintf(stderr, "orvella-screenshots: cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    // The Recover tab as a scan shows it, staged through the calls a worker makes.
    tabs->setCurrentIndex(0);
    form.Control("pnl2").SetVisible(true);
    form.Control("btnRecover").SetCaption("Cancel");
    form.SetRecoveryRunning(true);
    form.SetProgress(42, 42);
    form.UpdateRecoveryStatus("Recovering...");
    form.Control("lblRestoredCount").SetCaption("128 ");
    form.Control("lblElapsedTime").SetCaption("0 h 4 m 51 s ");
    QTemporaryDir pictures;
    form.ShowSavedPictures(PaintPictures(pictures.path(), 12));
    Settle(300);
    const QString scanning = folder + "/recovering.png";
    if (!form.grab().save(scanning)) {
        std::fprintf(stderr, "orvella-screenshots: cannot write %s\n", qPrintable(scanning));
        return 1;
    }
    std::printf("%s\n", qPrintable(scanning));
    form.SetRecoveryRunning(false);
    form.FormDestroy();

    // Korean scales the window's font up; the selector keeps its own size.
    // Arabic reads from right to left: the window is mirrored.
    for (const auto& [language, file] : {std::pair{"GERMAN", "recover-de.png"}, std::pair{"JAPANESE", "recover-ja.png"},
                                         std::pair{"KOREAN", "recover-ko.png"}, std::pair{"ARABIC", "recover-ar.png"}})
        if (!ShootLanguage(folder, language, file)) return 1;
    return 0;
}
