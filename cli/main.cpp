// orvella-cli: the command-line front end over the same recovery worker as the window.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/MainThreadQueue.h"
#include "base/SystemFile.h"
#include "cli/CliOptions.h"
#include "cli/ConsoleWindow.h"
#include "cli/DriveLetters.h"
#include "i18n/SystemLanguageStrings.h"
#include "i18n/TranslateText.h"
#include "platform/Console.h"
#include "platform/DriveTable.h"
#include "platform/RuntimeFolder.h"
#include "recovery/RawVolume.h"
#include "recovery/OutputFolder.h"
#include "recovery/RecoveryThreadUnit.h"
#include "recovery/ReportFile.h"
#include "recovery/ScanRequest.h"
#include "versioninfo/ApFileVersionInformation.h"
#include "window/ScanWording.h"

using namespace orvella;

namespace {

constexpr const char* kProgram = "orvella-cli";

enum ExitStatus { exCompleted = 0, exCannotRead = 1, exUsage = 2, exScanError = 3, exAborted = 130 };

// The volume was opened (and its failure, if any, known) before the output
// folder was made; the worker scans that very volume instead of opening the
// path a second time.
class TOpenedVolumeThread : public TRecoveryThread {
public:
    TOpenedVolumeThread(IRecoveryWindow& window, TScanRequest request, uint8_t openResult, TRawVolume volume)
        : TRecoveryThread(true, window, std::move(request)), openResult_(openResult), volume_(std::move(volume)) {}

protected:
    uint8_t OpenVolume() override {
        RawVolume = std::move(volume_);
        return openResult_;
    }

private:
    uint8_t openResult_;
    TRawVolume volume_;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
    return exUsage;
}

// Output written with printf sits in a buffer: a closed pipe or a full disk
// shows only when it is flushed, and must not end as success.
int FinishOutput(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write the report: %s\n", kProgram, SystemErrorText(LastFileError()).c_str());
    return status == exCompleted ? exScanError : status;
}

// The folder the pictures go to, or an exit status when it is refused.
int PrepareFolder(const TCliOptions& options, TOutputFolder& folder) {
    std::string problem;
    const TFolderVerdict verdict =
        PrepareOutputFolder(options.OutputFolder, options.Source, options.SortMode, folder, problem);
    if (verdict == TFolderVerdict::fvReady) return exCompleted;
    // The road is named: an overlay or a FUSE mount hides where the writes land.
    std::fprintf(stderr, "%s: %s\n", kProgram,
                 FolderRefusalText(verdict, EscapeControlCharacters(options.OutputFolder),
                                   EscapeControlCharacters(problem))
                     .c_str());
    return exUsage;
}

// The report's file, new and off the scanned drive, or an exit status when
// it is refused; made before the scan, like the folder.
int PrepareReport(const TCliOptions& options, TReportFile& report) {
    if (options.ReportPath.empty()) return exCompleted;
    std::string problem;
    const TFolderVerdict verdict = PrepareReportFile(options.ReportPath, options.Source, report.File, problem);
    if (verdict == TFolderVerdict::fvReady) {
        report.Path = options.ReportPath;
        return exCompleted;
    }
    const std::string path = EscapeControlCharacters(options.ReportPath);
    if (verdict == TFolderVerdict::fvOnSource)
        std::fprintf(stderr, "%s: the report \"%s\" would be written onto the drive being scanned (%s)\n", kProgram,
                     path.c_str(), EscapeControlCharacters(problem).c_str());
    else
        std::fprintf(stderr, "%s: the report \"%s\" cannot be made: %s\n", kProgram, path.c_str(),
                     EscapeControlCharacters(problem).c_str());
    return exUsage;
}

// A folder this run made for pictures that will not come is taken away
// again; one that was there before, or holds anything, stays.
void RemoveFolderMadeInVain(TOutputFolder folder, bool existedBefore) {
    if (existedBefore || folder.Path.empty()) return;
    folder.Folder = TFolderHandle();  // closed first: Windows removes no folder that is open
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(folder.Path), ignored);  // only ever removes an empty folder
}

int ExitStatusOf(const TScanOutcome& outcome) {
    if (outcome.Completed()) return exCompleted;
    if (outcome.Cancelled()) return exAborted;
    return outcome.SourceUnopened() ? exCannotRead : exScanError;
}

// The notice of a source that could not be opened is all there is to say of it.
int ReportScanOutcome(const TScanOutcome& outcome, bool deep) {
    if (outcome.SourceUnopened()) return ExitStatusOf(outcome);
    if (outcome.UnreadableSectors != 0) std::printf("%s\n", UnreadableSectorsText(outcome.UnreadableSectors).c_str());
    const char* status = outcome.Completed()   ? "Recovery completed"
                         : outcome.Cancelled() ? "Operation aborted."
                                               : "Recovery failed";
    if (outcome.Failed())
        std::printf("%s: %s\n", TranslateText(status).c_str(), FailureText(outcome).c_str());
    else
        std::printf("%s\n", TranslateText(status).c_str());
    std::printf("%s: %d\n", TranslateText("Pictures restored").c_str(), outcome.PicturesSaved);
    // Only a filter passes pictures over; without one the line would always say 0.
    if (outcome.PicturesPassedOver != 0)
        std::printf("%s: %d\n", TranslateText("Pictures passed over by the filters").c_str(),
                    outcome.PicturesPassedOver);
    // Only a deep scan puts pictures together or keeps partial ones.
    if (deep) {
        std::printf("%s: %d\n", TranslateText("Pictures put together from pieces").c_str(), outcome.PicturesJoined);
        std::printf("%s: %d\n", TranslateText("Partial pictures").c_str(), outcome.PicturesPartial);
    }
    // Only a scan for other kinds finds such files; a JPEG scan never says it.
    if (outcome.FilesNotWhole != 0)
        std::printf("%s: %d\n", TranslateText("RAW or HEIC files that could not be saved whole").c_str(),
                    outcome.FilesNotWhole);
    return ExitStatusOf(outcome);
}

// From the version resource the build put into this very file.
std::string ProgramVersion() {
    try {
        return ReadVersionInformation("").FileVersion;
    } catch (const std::exception&) {
        return std::string();  // the report still names the program
    }
}

// A report cut short by a write error must not pass for a whole one.
int ReportOutcome(const TScanOutcome& outcome, bool deep, const std::string& reportPath) {
    const int status = ReportScanOutcome(outcome, deep);
    if (outcome.ReportError == 0) return status;
    std::fprintf(stderr, "%s: the report \"%s\" is incomplete: %s\n", kProgram,
                 EscapeControlCharacters(reportPath).c_str(), SystemErrorText(outcome.ReportError).c_str());
    return status == exCompleted ? exScanError : status;
}

constexpr const char* kListingNote = "drives";

// The listing is remembered, so that a letter typed after it is checked
// against the drive it showed.
int ListDrivesCommand() {
    const std::vector<TDriveEntry> table = ListDrives();
    WriteRuntimeNote(kListingNote, ListingNote(table));
    std::fputs(DriveListText(table).c_str(), stdout);
    return FinishOutput(exCompleted);
}

// A drive letter stands for the device the drive table gives it, and only
// while that is the drive the last listing showed under it: a device
// plugged in since moves the letters on, and a letter must not quietly
// name another drive.
bool ResolveSource(TCliOptions& options, std::string& scannedName) {
    scannedName = options.Source;
    if (!IsDriveLetter(options.Source)) return true;
    const auto drive = FindDrive(ListDrives(), options.Source);
    const auto device = drive ? std::optional<std::string>(drive->DevicePath) : DriveDevicePath(options.Source);
    if (!device) {
        std::fprintf(stderr, "%s: there is no drive %s; 'orvella-cli --list-drives' shows the drives\n", kProgram,
                     options.Source.c_str());
        return false;
    }
    const auto note = ReadRuntimeNote(kListingNote);
    if (const auto listed = drive && note ? ListedDeviceIfChanged(*note, *drive) : std::nullopt) {
        std::fprintf(stderr,
                     "%s: drive %s is now %s, not %s as 'orvella-cli --list-drives' showed it; list the drives "
                     "again or name the device\n",
                     kProgram, drive->Letter.c_str(), EscapeControlCharacters(*device).c_str(), listed->c_str());
        return false;
    }
    scannedName = *device + " (" + (drive ? drive->Letter : options.Source) + ")";
    options.Source = *device;
    return true;
}

int Recover(TCliOptions options, const std::string& commandLine) {
    std::string scannedName;
    if (!ResolveSource(options, scannedName)) return exCannotRead;
    TConsoleWindow window(!options.Quiet && ErrorOutputIsTerminal(), kProgram, options.Source);

    // The source first: a missing source, /dev/null or an empty file must
    // not leave an empty output folder behind.
    TRawVolume volume;
    const uint8_t openResult = OpenRawVolume(options.Source, options.SectorSize, volume);
    TOutputFolder folder;
    TReportFile report;
    if (openResult == orOpened) {
        std::error_code ignored;
        const bool folderExisted = std::filesystem::exists(PathFromUtf8(options.OutputFolder), ignored);
        if (const int refused = PrepareFolder(options, folder); refused != exCompleted) return refused;
        if (const int refused = PrepareReport(options, report); refused != exCompleted) {
            RemoveFolderMadeInVain(std::move(folder), folderExisted);
            return refused;
        }
        report.Creator = {kProgram, ProgramVersion(), commandLine};
    }

    TScanRequest request;
    request.SourcePath = options.Source;
    request.ImageSectorSize = options.SectorSize;
    request.MaxPictureSize = options.MaxPictureSize;
    request.SourceFilter = options.SourceFilter;
    request.Kinds = options.Kinds;
    request.SortMode = options.SortMode;
    request.Deep = options.Deep;
    request.TargetFolder = std::move(folder);
    request.OpenFolderWhenDone = false;
    request.Report = std::move(report);

    TMainThreadQueue mainThread;
    TThread::SetMainThreadDispatcher(&mainThread);
    // Owned here rather than freeing itself: the process must not exit while
    // the worker is still tearing down.
    auto worker = std::make_unique<TOpenedVolumeThread>(window, std::move(request), openResult, std::move(volume));
    bool finished = false;
    worker->OnTerminate = [&finished] { finished = true; };
    window.RestoredCount = &worker->RestoredCount;

    // The first stop from the keyboard stops the scan cleanly; a second one
    // ends the program at once.
    InstallStopHandlers();
    // Named before a byte is read, so nobody learns afterwards that another
    // drive was scanned.
    std::fprintf(stderr, "%s %s\n", TranslateText("Scanning").c_str(), EscapeControlCharacters(scannedName).c_str());
    worker->Start();
    bool stopRequested = false;
    while (!finished) {
        mainThread.RunPending(std::chrono::milliseconds(250));
        if (finished) break;
        if (StopRequested() && !stopRequested) {
            stopRequested = true;
            worker->AbortRequested = true;
            worker->Terminate();
        }
        window.Tick();
    }
    worker->WaitFor();
    TThread::SetMainThreadDispatcher(nullptr);
    return ReportOutcome(worker->Outcome(), options.Deep, options.ReportPath);
}

}  // namespace

int main(int argc, char** argv) {
    LoadSystemLanguageStrings();  // messages in the user's language; option names and --help stay English
    PrepareConsole();
    std::string error;
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    const auto options = ParseCliOptions(arguments, error);
    if (!options) return UsageError(error);
    if (options->ShowHelp) {
        std::fputs(kCliUsage, stdout);
        return FinishOutput(exCompleted);
    }
    if (options->ListDrives) return ListDrivesCommand();
    if (options->ShowVersion) {
        try {  // from the version resource the build put into this very file
            std::printf("%s %s\n", kProgram, ReadVersionInformation("").FileVersion.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            return exCannotRead;
        }
        return FinishOutput(exCompleted);
    }
    std::vector<std::string> commandLine{kProgram};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    return FinishOutput(Recover(*options, CommandLineText(commandLine)));
}
