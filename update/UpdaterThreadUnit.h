#pragma once
// TUpdaterThread: the update check of one start of the program. It fetches
// the server's version text; when that differs from the program's own, it
// fetches the update list and its signature, proves the list against the
// built-in public key, fetches every listed file beside the program as
// "<name>.up" and proves it by size and SHA-256, writes the installation
// script, starts it and ends the program. Nothing from a list or a file that
// failed its proof is installed or run.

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

    // Fetches address into localPath. Answers the answer's Content-Length, or
    // 0 when the transfer failed, the status was not 2xx, or the answer had no
    // Content-Length or 0. A failed fetch leaves no file behind; a file that
    // cannot be written raises EOSError.
    uint32_t DownloadFile(const std::string& address, const std::string& localPath, const std::string& userAgent);

protected:
    void Execute() override;

private:
    void CheckForUpdate();
    bool FetchProvedList(std::string& listBytes);
    bool FetchEntry(const TUpdateEntry& entry);
    bool StartInstallation(const std::vector<TUpdateEntry>& entries);
    void FinishInstallation();

    void FailurePath();
    void CurrentPath();
    void AbandonPath();

    std::string LocalPath(const std::string& name) const { return ProgramFolder + name; }
    std::string ScriptName() const;
    void RemoveScratchFiles();

    // Window calls; each runs on the main thread.
    void ShowStatus(const std::string& text);
    void ShowRecoveryStatus(const std::string& text);
    void ShowProgress();

    IUpdateWindow& window_;
    std::string StatusText;
    long double Progress = 0;
    long double ProgressStep = 0;
    bool Installing = false;
    std::vector<std::string> fetchedFiles_;  // ".up" files fetched so far
};

}  // namespace orvella
