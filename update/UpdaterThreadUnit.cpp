#include "update/UpdaterThreadUnit.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

#include "base/AnsiText.h"
#include "base/Exceptions.h"
#include "base/IniFile.h"
#include "base/Stream.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "platform/HttpClient.h"
#include "platform/Shell.h"
#include "update/FileProof.h"
#include "update/Minisign.h"
#include "update/UpdateScript.h"

namespace orvella {

const char* const kUpdateUserAgent = "Mozilla/5.0 (Windows NT 6.3; Win64; x64; Trident/7.0; rv:11.0) like Gecko";
const char* const kUpdateNotInstalledText = "The update could not be verified and was not installed.";

namespace {

constexpr const char* kVersionFile = "version.txt";
constexpr const char* kListFile = "update.ini";
constexpr const char* kSignatureFile = "update.ini.minisig";
constexpr const char* kServerFolder = "files/orv/";

std::string ReadFileBytes(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}

// The whole file as 8-bit text in the ANSI code page; nothing trimmed.
std::string ReadTextFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return AnsiToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Names are UTF-8, which remove() of the C library would take for ANSI on Windows.
void RemoveFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(path), ignored);
}

}  // namespace

TUpdaterThread::TUpdaterThread(bool createSuspended, IUpdateWindow& window)
    : TThread(createSuspended),
      ProgramProcessId(CurrentProcessId()),
      ScriptWaitSeconds(kScriptWaitSeconds),
      window_(window) {}

void TUpdaterThread::Execute() {
    try {
        CheckForUpdate();
    } catch (const Exception&) {
        // The program's folder cannot take the update's files: say so rather
        // than end the program or stop without a word.
        AbandonPath();
    }
}

void TUpdaterThread::CheckForUpdate() {
    const std::string serverFolder = BaseAddress + kServerFolder;
    if (DownloadFile(serverFolder + kVersionFile, LocalPath(kVersionFile), kUpdateUserAgent) == 0) return FailurePath();
    if (ReadTextFile(LocalPath(kVersionFile)) == VersionText) return CurrentPath();
    if (DownloadFile(serverFolder + kListFile, LocalPath(kListFile), kUpdateUserAgent) == 0) return FailurePath();

    std::string listBytes;
    if (!FetchProvedList(listBytes)) return AbandonPath();
    const TMemIniFile list = TMemIniFile::FromBytes(listBytes);
    const int files = list.ReadInteger("main", "files", 0);
    // A list with nothing in it is no reason to end the program.
    if (files <= 0) return CurrentPath();
    std::vector<TUpdateEntry> entries;
    if (!ReadUpdateEntries(list, files, entries)) return AbandonPath();

    StatusText = "Updating";
    ShowRecoveryStatus(StatusText);
    ShowStatus("Updating");
    Installing = true;
    for (const TUpdateEntry& entry : entries)
        if (!FetchEntry(entry)) return AbandonPath();
    if (!StartInstallation(entries)) return AbandonPath();
    FinishInstallation();
}

// Fetches the list's signature and checks the list against the built-in key.
// The bytes that were checked are the ones handed back, so nothing can change
// between the proof and the use.
bool TUpdaterThread::FetchProvedList(std::string& listBytes) {
    TMinisignKey key;
    if (!ParseMinisignPublicKey(PublicKey, key)) return false;
    const std::string address = BaseAddress + kServerFolder + kSignatureFile;
    if (DownloadFile(address, LocalPath(kSignatureFile), kUpdateUserAgent) == 0) return false;
    listBytes = ReadFileBytes(LocalPath(kListFile));
    return VerifyMinisign(key, listBytes, ReadFileBytes(LocalPath(kSignatureFile)));
}

bool TUpdaterThread::FetchEntry(const TUpdateEntry& entry) {
    const std::string path = LocalPath(entry.LocalName + ".up");
    fetchedFiles_.push_back(path);
    DownloadFile(entry.RemoteFile, path, kUpdateUserAgent);
    return FileMatches(path, entry.Size, entry.Sha256);
}

// Writes the script, clears the list away and starts the script. False when
// the script could not be started, which leaves nothing behind but the
// fetched files for the abandon path to remove.
bool TUpdaterThread::StartInstallation(const std::vector<TUpdateEntry>& entries) {
#ifdef _WIN32
    const std::string script = BatchScriptText(entries, ScriptWaitSeconds);
#else
    const std::string script = ShellScriptText(ProgramFolder, entries, ProgramProcessId, ScriptWaitSeconds);
#endif
    // A script left over from an interrupted update is ours to replace.
    RemoveFile(LocalPath(ScriptName()));
    if (!WriteNewFileAtomically(LocalPath(ScriptName()), reinterpret_cast<const uint8_t*>(script.data()), script.size()))
        return false;
    RemoveFile(LocalPath(kListFile));
    RemoveFile(LocalPath(kSignatureFile));
    return StartScriptHidden(LocalPath(ScriptName()));
}

void TUpdaterThread::FinishInstallation() {
    StatusText = "Restarting";
    ShowRecoveryStatus(StatusText);
    RemoveFile(LocalPath(kVersionFile));
    ShowStatus("Update completed");
    Progress = 0;
    ShowProgress();
    Synchronize([this] { window_.TerminateApp(); });
}

std::string TUpdaterThread::ScriptName() const {
#ifdef _WIN32
    return "updater.bat";
#else
    return "updater.sh";
#endif
}

void TUpdaterThread::FailurePath() {
    ShowStatus("Update completed");
    StatusText = "No internet connection!";
    ShowRecoveryStatus(StatusText);
    Progress = 0;
    ShowProgress();
}

void TUpdaterThread::CurrentPath() {
    RemoveFile(LocalPath(kListFile));
    RemoveFile(LocalPath(kSignatureFile));
    RemoveFile(LocalPath(kVersionFile));
    ShowStatus("Update completed");
    StatusText = "";
    ShowRecoveryStatus(StatusText);
}

void TUpdaterThread::AbandonPath() {
    RemoveScratchFiles();
    Progress = 0;
    ShowProgress();
    StatusText = kUpdateNotInstalledText;
    ShowRecoveryStatus(StatusText);
}

void TUpdaterThread::RemoveScratchFiles() {
    for (const std::string& path : fetchedFiles_) RemoveFile(path);
    fetchedFiles_.clear();
    for (const std::string& name : {std::string(kListFile), std::string(kSignatureFile), std::string(kVersionFile), ScriptName()})
        RemoveFile(LocalPath(name));
}

uint32_t TUpdaterThread::DownloadFile(const std::string& address, const std::string& localPath,
                                      const std::string& userAgent) {
    std::unique_ptr<TFileStream> file;
    std::exception_ptr fileError;
    bool created = false;
    uint32_t contentLength = 0;

    THttpReceiver receiver;
    receiver.OnHead = [&](const THttpAnswerHead& head) {
        // Only a successful answer with a length counts; an error page is not stored.
        if (head.Status < 200 || head.Status > 299 || head.ContentLength <= 0 ||
            head.ContentLength > std::numeric_limits<uint32_t>::max())
            return false;
        contentLength = static_cast<uint32_t>(head.ContentLength);
        ProgressStep = 100.0L / contentLength;
        Progress = 0;
        if (Installing) ShowProgress();
        try {
            file = std::make_unique<TFileStream>(localPath, TFileMode::fmCreate);
            created = true;
        } catch (...) {
            fileError = std::current_exception();
            return false;
        }
        return true;
    };
    receiver.OnData = [&](const uint8_t* data, size_t count) {
        try {
            file->WriteBuffer(data, count);
        } catch (...) {
            fileError = std::current_exception();
            return false;
        }
        Progress += count * ProgressStep;
        if (Installing) ShowProgress();
        return true;
    };

    THttpRequest request;
    request.Address = address;
    request.UserAgent = userAgent;
    request.ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    THttpAnswerHead head;
    const bool complete = HttpGet(request, receiver, head);
    if (file && !fileError) {
        try {
            file->Close();
        } catch (...) {
            fileError = std::current_exception();
        }
    }
    file.reset();
    if (fileError || !complete || contentLength == 0) {
        if (created) RemoveFile(localPath);
        if (fileError) std::rethrow_exception(fileError);
        return 0;
    }
    return contentLength;
}

void TUpdaterThread::ShowStatus(const std::string& text) {
    Synchronize([this, &text] { window_.UpdateStatus(text); });
}

void TUpdaterThread::ShowRecoveryStatus(const std::string& text) {
    Synchronize([this, &text] { window_.UpdateRecoveryStatus(text); });
}

void TUpdaterThread::ShowProgress() {
    // Ties go to the even neighbour, the default rounding mode.
    const int position = static_cast<int>(std::nearbyint(Progress));
    Synchronize([this, position] { window_.SetUpdateProgress(position); });
}

}  // namespace orvella
