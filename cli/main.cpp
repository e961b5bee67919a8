// orvella-cli: the command-line front end over the same recovery worker as the window.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/MainThreadQueue.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleWindow.h"
#include "i18n/TranslateText.h"
#include "platform/DriveIdentity.h"
#include "recovery/RecoveryThreadUnit.h"
#include "versioninfo/ApFileVersionInformation.h"

using namespace orvella;

namespace {

constexpr const char* kProgram = "orvella-cli";

enum ExitStatus { exCompleted = 0, exCannotRead = 1, exUsage = 2, exScanError = 3, exAborted = 130 };

volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) { g_stopSignal = signal; }

// The first Ctrl-C or SIGTERM stops the scan cleanly; a second one ends the
// program at once (SA_RESETHAND gives the default action back).
void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return exUsage;
}

// Refuses a folder on the drive being scanned, then makes it with its parents.
bool PrepareOutputFolder(const TCliOptions& options) {
    if (FolderIsOnSourceDrive(options.OutputFolder, options.Source)) {
        std::fprintf(stderr, "%s: %s\n%s\n", kProgram, TranslateText("Please select a folder on a different drive!").c_str(),
                     TranslateText("You can't save the files to the same drive they get recovered from.").c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(options.OutputFolder, ec);
    if (ec || !std::filesystem::is_directory(options.OutputFolder, ec)) {
        std::fprintf(stderr, "%s: cannot create the output folder '%s': %s\n", kProgram, options.OutputFolder.c_str(),
                     ec ? ec.message().c_str() : "it is not a folder");
        return false;
    }
    return true;
}

std::string WithTrailingSlash(std::string folder) {
    if (folder.back() != '/') folder += '/';
    return folder;
}

int ReportOutcome(const TConsoleWindow& window) {
    if (window.NoticeShown()) return exCannotRead;
    if (window.UnreadableSectors() != 0)
        std::printf("%llu unreadable sectors were read as zeros\n",
                    static_cast<unsigned long long>(window.UnreadableSectors()));
    const std::string status = TranslateText(window.Status());
    if (window.StatusDetail().empty())
        std::printf("%s\n", status.c_str());
    else
        std::printf("%s: %s\n", status.c_str(), window.StatusDetail().c_str());
    std::printf("%s: %d\n", TranslateText("Pictures restored").c_str(), window.FinalCount());
    if (window.Status() == "Recovery completed") return exCompleted;
    if (window.Status() == "Operation aborted.") return exAborted;
    return exScanError;
}

int Recover(const TCliOptions& options) {
    if (!PrepareOutputFolder(options)) return exUsage;

    TMainThreadQueue mainThread;
    TThread::SetMainThreadDispatcher(&mainThread);
    TConsoleWindow window(!options.Quiet && isatty(STDERR_FILENO), kProgram, options.Source);

    // Owned here rather than freeing itself: the process must not exit while
    // the worker is still tearing down.
    auto worker = std::make_unique<TRecoveryThread>(true, window);
    worker->SourcePath = options.Source;
    worker->ImageSectorSize = options.SectorSize;
    worker->SourceFilter = options.SourceFilter;
    worker->SortMode = options.SortMode;
    worker->TargetFolder = WithTrailingSlash(options.OutputFolder);
    worker->OpenFolderWhenDone = false;
    bool finished = false;
    worker->OnTerminate = [&finished] { finished = true; };
    window.RestoredCount = &worker->RestoredCount;

    InstallStopHandlers();
    worker->Start();
    bool stopRequested = false;
    while (!finished) {
        mainThread.RunPending(std::chrono::milliseconds(250));
        if (finished) break;
        if (g_stopSignal != 0 && !stopRequested) {
            stopRequested = true;
            worker->AbortRequested = true;
            worker->Terminate();
        }
        window.Tick();
    }
    worker->WaitFor();
    TThread::SetMainThreadDispatcher(nullptr);
    return ReportOutcome(window);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) return UsageError(error);
    if (options->ShowHelp) {
        std::fputs(kCliUsage, stdout);
        return exCompleted;
    }
    if (options->ShowVersion) {
        try {  // from the version resource the build put into this very file
            std::printf("%s %s\n", kProgram, ReadVersionInformation("").FileVersion.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            return exCannotRead;
        }
        return exCompleted;
    }
    return Recover(*options);
}
