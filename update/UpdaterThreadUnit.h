#pragma once
// TUpdaterThread: the update check of one start of the program. It fetches
// the server's version text; when that names a version higher than the
// program's own, it fetches the update list and its signature, proves the
// list against the built-in public key, checks that the signed list installs
// exactly that version, fetches every listed file beside the program as
// "<name>.up" and proves it by size and SHA-256. Once no scan is running it
// writes the installation script, starts it and ends the program. Nothing
// from a list or a file that failed its proof is installed or run, and an
// update never goes back to an older version.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Thread.h"
#include "update/UpdateList.h"
#include "update/UpdateWindow.h"

namespace orvella {

// Sent with every request.
extern const char* const kUpdateUserAgent;
// The status shown when an update failed its proof (or could not be put in place).
extern const char* const kUpdateNotInstalledText;
// The status shown when the server could not be reached.
extern const char* const kUpdateNoConnectionText;
// The status shown when the server answered but offers no update to install.
extern const char* const kNoUpdateText;

// Bounds of the small files; a larger answer is refused without storing it.
constexpr uint64_t kVersionFileBound = 64;          // "65535.65535.65535.65535" and a line end fit many times
constexpr uint64_t kListFileBound = 1024 * 1024;     // a hundred entries take some 30 KiB
constexpr uint64_t kSignatureFileBound = 4 * 1024;   // minisign writes about 300 bytes

enum class TDownloadOutcome {
    doComplete,  // a 2xx answer with a length, all of it stored
    doRefused,   // the server answered with another status
    doTooLarge,  // the answer announced more than the bound
    doFailed,    // no answer, no length, cut short, too slow, or stopped
};

class TUpdaterThread : public TThread {
public:
    TUpdaterThread(bool createSuspended, IUpdateWindow& window);

    // Set before Start.
    std::string VersionText;    // the program's own version text
    std::string ProgramFolder;  // ends in the folder separator
    std::string BaseAddress;    // the update server's base address, ends in "/"
    std::string PublicKey;      // base64 line of the maintainer's minisign.pub
    uint32_t ProgramProcessId;  // the process the script waits for: this one
    int ScriptWaitSeconds;      // how long the script waits for it
    long ConnectTimeoutSeconds = 5;
    // Every download ends within this; a file of the update gets one second
    // more for every kSlowestBytesPerSecond of its size.
    long DeadlineFloorSeconds = 60;
    // How often the worker asks whether the scan it waits for has ended.
    int ScanPollMilliseconds = 1000;

    // The slowest line an update is meant to get through: 32 KiB/s.
    static constexpr uint64_t kSlowestBytesPerSecond = 32 * 1024;
    // The deadline for a file of size bytes.
    long DeadlineFor(uint64_t size) const;

    // Fetches address into localPath: at most maxBytes, within
    // deadlineSeconds. Anything but doComplete leaves no file behind; a file
    // that cannot be written raises EOSError.
    TDownloadOutcome DownloadFile(const std::string& address, const std::string& localPath, uint64_t maxBytes,
                                  long deadlineSeconds);

protected:
    void Execute() override;

private:
    void CheckForUpdate();
    bool FetchProvedList(std::string& listBytes, std::string& trustedComment);
    bool FetchEntry(const TUpdateEntry& entry);
    void InstallWhenNoScanRuns(const std::vector<TUpdateEntry>& entries);
    bool StartInstallation(const std::vector<TUpdateEntry>& entries);
    void FinishInstallation();
    bool PauseUnlessTerminated();

    void FailurePath();
    void NoUpdatePath();
    void EndWithoutUpdate(const std::string& reason);
    void CurrentPath();
    void AbandonPath();

    std::string LocalPath(const std::string& name) const { return ProgramFolder + name; }
    std::string ScriptName() const;
    void RemoveScratchFiles();

    // Window calls; each runs on the main thread, and leaves the window
    // alone while a scan runs.
    void ShowStatus(const std::string& text);
    void ShowRecoveryStatus(const std::string& text);
    void ShowProgress();

    IUpdateWindow& window_;
    std::string StatusText;
    long double Progress = 0;
    long double ProgressStep = 0;
    bool Installing = false;
    bool scriptWritten_ = false;  // this run wrote the installation script
    std::vector<std::string> fetchedFiles_;  // ".up" files fetched so far
};

}  // namespace orvella
