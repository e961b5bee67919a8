#include "app/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

namespace orvella {

namespace {

int g_stopPipe[2] = {-1, -1};
bool g_stopReceived = false;

// Only a write to the pipe is safe in a signal handler; the window's event
// loop reads it. The write end does not block: a burst of signals that
// fills the pipe loses bytes, not the program.
void OnStopSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

bool OpenStopPipe() {
    if (g_stopPipe[0] >= 0) return true;
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    g_stopPipe[0] = g_stopPipe[1] = -1;
    return false;
}

// The notifier reports a readable pipe for as long as bytes wait in it.
void DrainStopPipe() {
    char bytes[64];
    while (::read(g_stopPipe[0], bytes, sizeof bytes) > 0) {
    }
}

// A modal box runs an event loop of its own, nested in the loop of the box
// or window below it; the window cannot end while one of them runs. Each is
// rejected from the innermost out: their loops end as soon as this returns.
void CloseModalWidgets() {
    QWidget* previous = nullptr;
    for (int round = 0; round < 64; ++round) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        if (modal == previous) {
            modal->hide();  // it refused to close; hidden, it is modal no more
            continue;
        }
        previous = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

}  // namespace

void CloseOnStopSignals(QWidget& window) {
    if (!OpenStopPipe()) return;
    DrainStopPipe();  // a signal that came while no window listened is not this window's
    g_stopReceived = false;
    auto* notifier = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, &window);
    // The stop is over with the window it closed.
    QObject::connect(notifier, &QObject::destroyed, [] {
        g_stopReceived = false;
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    });
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        DrainStopPipe();
        g_stopReceived = true;
        CloseModalWidgets();
        window.close();
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopSignalReceived() { return g_stopReceived; }

}  // namespace orvella
