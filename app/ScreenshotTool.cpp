// orvella-screenshots: renders the window's three tabs into PNG files for the
// README, on whatever platform Qt is given (offscreen by default).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "app/uMainForm.h"

using namespace orvella;

namespace {

// The window as a first start shows it, with its settings kept out of the way.
class TScreenshotForm : public TfrmMain {
public:
    explicit TScreenshotForm(QString settingsFolder) : settingsFolder_(std::move(settingsFolder)) {}

protected:
    std::string SettingsFileName() const override { return (settingsFolder_ + "/settings.ini").toStdString(); }

private:
    QString settingsFolder_;
};

void Settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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
    Settle(200);
    const QString scanning = folder + "/recovering.png";
    if (!form.grab().save(scanning)) {
        std::fprintf(stderr, "orvella-screenshots: cannot write %s\n", qPrintable(scanning));
        return 1;
    }
    std::printf("%s\n", qPrintable(scanning));
    form.SetRecoveryRunning(false);
    form.FormDestroy();
    return 0;
}
