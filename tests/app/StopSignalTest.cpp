// A stop signal while a box or a file dialog is open over the window: the
// box's own event loop is left, the code that opened it goes on with
// "Cancel" and asks nothing more, the application's loop returns, and the
// close leaves the user's settings whole.

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <cstring>

#include "TestForm.h"
#include "app/StopSignals.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

enum class TAsk { MessageBox, ImageFileDialog };

class TAskingForm : public TTestForm {
public:
    using TTestForm::TTestForm;
    // What a call site gets back: true for OK or a chosen file.
    bool Ask(TAsk what) {
        if (what == TAsk::MessageBox) return TfrmMain::MessageBox("Go on?", "Orvella", TMessageButtons::mbOKCancel);
        return BrowseForImageFile("Select a disk image file").has_value();
    }
};

}  // namespace

TEST(StopSignals, EndTheWindowWithABoxOrDialogOpen) {
    const struct {
        int signal;
        TAsk ask;
    } cases[] = {{SIGTERM, TAsk::MessageBox}, {SIGINT, TAsk::MessageBox}, {SIGHUP, TAsk::ImageFileDialog}};
    for (const auto& c : cases) {
        const fs::path dir = FreshTestFolder("orvella_stop");
        {
            TAskingForm form(dir);
            CloseOnStopSignals(form);
            form.FormCreate();
            form.show();
            ASSERT_FALSE(fs::exists(dir / "settings.ini")) << "a start writes nothing";
            form.Control("chkCam").SetChecked(true);  // the user's click
            form.OptionClick(form.Control("chkCam"));

            bool opened = false, answer = true, askedAgain = true;
            QWidget* modalWhenSignalled = nullptr;
            QTimer::singleShot(0, &form, [&] {
                // Runs in the box's own loop, which shows the box before it starts.
                QTimer::singleShot(0, [&] {
                    modalWhenSignalled = QApplication::activeModalWidget();
                    raise(c.signal);
                });
                opened = true;
                answer = form.Ask(c.ask);
                askedAgain = form.Ask(c.ask);  // as a loop that asks "again?" would
            });
            // Only a loop that never ends meets this.
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
            guard.start(20000);
            const int status = QApplication::exec();

            EXPECT_EQ(status, 0) << strsignal(c.signal);
            EXPECT_TRUE(opened);
            EXPECT_NE(modalWhenSignalled, nullptr) << strsignal(c.signal) << ": the signal came with a box open";
            EXPECT_FALSE(answer) << strsignal(c.signal);
            EXPECT_FALSE(askedAgain) << strsignal(c.signal);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(form.isVisible());
            EXPECT_TRUE(StopSignalReceived());
            form.FormDestroy();
            EXPECT_EQ(ReadAll(dir / "settings.ini"), "[main]\r\nLanguage=ENGLISH\r\ngrpSort=0\r\nchkCam=1\r\n\r\n")
                << strsignal(c.signal);
            EXPECT_FALSE(fs::exists(dir / "settings.ini.tmp"));
        }
        EXPECT_FALSE(StopSignalReceived()) << "a stop belongs to the window it closed";
        fs::remove_all(dir);
    }
}
