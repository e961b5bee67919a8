/*
 * Runs a function on the Qt application's thread: directly when already there, otherwise queued so
 * the calling worker waits until it has run.
 */
#include "app/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QThread>
#include <exception>

namespace orvella {

void TQtMainThreadDispatcher::RunOnMainThread(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    if (closed_ || app == nullptr) return;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            // Checked again, as Close may come between queuing and running.
            if (closed_) return;
            try {
                fn();
            } catch (...) {
                // An exception cannot cross threads; it is carried back and rethrown in the
                // caller.
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

TQtMainThreadDispatcher& InstallQtMainThreadDispatcher() {
    static auto* dispatcher = new TQtMainThreadDispatcher;  // never freed, see the header
    TThread::SetMainThreadDispatcher(dispatcher);
    return *dispatcher;
}

}  // namespace orvella
