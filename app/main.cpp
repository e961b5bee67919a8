// orvella: the window. Disk image files named on the command line join the
// drive list after the drives.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/QtMainThreadDispatcher.h"
#include "app/StopSignals.h"
#include "app/uMainForm.h"

using namespace orvella;

namespace {

constexpr const char* kUsage =
    "Usage: orvella [IMAGE...]\n"
    "Opens the Orvella window. Each IMAGE, a disk image file, is offered in the\n"
    "drive list after the drives; the list's last item adds further ones.\n";

// Keeps the image files that can be examined; tells about the others.
std::vector<std::string> ImageFilesFrom(const QStringList& arguments, bool& usageError) {
    std::vector<std::string> images;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const std::string argument = arguments[i].toStdString();
        if (argument.size() > 1 && argument[0] == '-') {
            usageError = true;
            continue;
        }
        struct stat info {};
        if (::stat(argument.c_str(), &info) != 0)
            std::fprintf(stderr, "orvella: %s: %s\n", argument.c_str(), std::strerror(errno));
        else if (S_ISDIR(info.st_mode))
            std::fprintf(stderr, "orvella: %s: %s\n", argument.c_str(), std::strerror(EISDIR));
        else
            images.push_back(argument);
    }
    return images;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    // The window is laid out in pixels, whatever the screen.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    QApplication::setApplicationName("orvella");
    QApplication::setWindowIcon(QIcon(":/orvella/orvella.png"));

    bool usageError = false;
    const std::vector<std::string> images = ImageFilesFrom(QApplication::arguments(), usageError);
    if (usageError) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    TfrmMain form(images);
    CloseOnStopSignals(form);
    form.FormCreate();
    // A stop during start-up (in its error box, say) came before there was a loop to end.
    int status = 0;
    if (!StopSignalReceived()) {
        form.show();
        status = QApplication::exec();
    }
    form.FormDestroy();
    InstallQtMainThreadDispatcher().Close();
    // A scan that did not stop in time is left to end with the process.
    if (form.WorkerAlive()) {
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
