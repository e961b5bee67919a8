// orvella-update-trial: the program's update check, run once as the window
// runs it at start-up, against a server and with a key given on the command
// line; scripts/windows-update-check.sh installs a signed update with it
// under wine. The key is a test key made for that run: nothing is built in.
//
//   orvella-update-trial --url=BASE_URL --key=PUBLIC_KEY_LINE --version=TEXT [--wait=SECONDS]
//   orvella-update-trial            (leaves "trial-started.txt" beside itself)
//
// Prints every status the worker shows. Exit status 0 when the update was
// proved and its script started (the worker ended the program), 1 when the
// worker ended without an installation, 2 for a wrong command line.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/IniFile.h"
#include "base/MainThreadQueue.h"
#include "base/SystemFile.h"
#include "platform/ProgramFile.h"
#include "update/UpdateCheckStart.h"
#include "update/UpdaterThreadUnit.h"

using namespace orvella;

namespace {

class TPrintingWindow : public IUpdateWindow {
public:
    bool Terminated = false;

    void UpdateStatus(const std::string& text) override { std::printf("status: %s\n", text.c_str()); }
    void UpdateRecoveryStatus(const std::string& text) override {
        std::printf("recovery status: %s\n", text.c_str());
    }
    void SetUpdateProgress(int position) override {
        if (position != lastPosition_) std::printf("progress: %d\n", position);
        lastPosition_ = position;
    }
    void TerminateApp() override {
        std::printf("terminate\n");
        Terminated = true;
    }
    // No scan here: the trial is the update check alone.
    bool ScanRunning() override { return false; }

private:
    int lastPosition_ = -1;
};

bool Option(const std::string& arg, const std::string& name, std::string& value) {
    const std::string prefix = "--" + name + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

// The restart after an installation shows itself this way.
int MarkStarted() {
    std::ofstream(PathFromUtf8(ProgramFolder() + "trial-started.txt"), std::ios::binary) << "started\r\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) return MarkStarted();
    TUpdateSource source;
    std::string version, wait;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!Option(arg, "url", source.BaseAddress) && !Option(arg, "key", source.PublicKey) &&
            !Option(arg, "version", version) && !Option(arg, "wait", wait)) {
            std::fprintf(stderr, "orvella-update-trial: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    if (source.BaseAddress.empty() || source.PublicKey.empty() || version.empty()) {
        std::fprintf(stderr, "usage: orvella-update-trial --url=BASE_URL --key=PUBLIC_KEY --version=TEXT [--wait=S]\n");
        return 2;
    }

    TMainThreadQueue mainThread;
    TThread::SetMainThreadDispatcher(&mainThread);
    TPrintingWindow window;
    std::atomic<bool> ended{false};
    const auto create = [&](IUpdateWindow& target) {
        auto* thread = new TUpdaterThread(true, target);
        if (!wait.empty()) thread->ScriptWaitSeconds = std::stoi(wait);
        thread->OnTerminate = [&ended] { ended = true; };
        return thread;
    };
    if (StartUpdateCheck(window, version, ProgramFolder(), TMemIniFile::FromBytes(""), source, create) == nullptr) {
        std::fprintf(stderr, "orvella-update-trial: no update check with these settings\n");
        return 2;
    }
    // The window's message loop, in short: the program ends at TerminateApp,
    // without waiting for the worker, as the window does.
    while (!window.Terminated && !ended) mainThread.RunPending(std::chrono::milliseconds(100));
    std::fflush(stdout);
    if (window.Terminated) std::_Exit(0);
    TThread::SetMainThreadDispatcher(nullptr);
    return 1;
}
