#include "update/UpdaterThreadUnit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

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
#include "update/UpdateVersion.h"

namespace orvella {

const char* const kUpdateUserAgent = "Mozilla/5.0 (Windows NT 6.3; Win64; x64; Trident/7.0; rv:11.0) like Gecko";
const char* const kUpdateNotInstalledText = "The update could not be verified and was not installed.";
const char* const kUpdateNoConnectionText = "No internet connection!";
const char* const kNoUpdateText = "No update available";

namespace {

constexpr const char* kVersionFile = "version.txt";
constexpr const char* kListFile = "update.ini";
constexpr const char* kSignatureFile = "update.ini.minisig";
constexpr const char* kServerFolder = "files/orv/";
// A day: a file of some 2.7 GiB at the slowest rate.
constexpr long kLongestDeadlineSeconds = 24 * 60 * 60;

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

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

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
    switch (DownloadFile(serverFolder + kVersionFile, LocalPath(kVersionFile), kVersionFileBound, DeadlineFloorSeconds)) {
        case TDownloadOutcome::doComplete: break;
        case TDownloadOutcome::doTooLarge: return NoUpdatePath();
        default: return FailurePath();
    }
    // "echo 1.5.0.17 > version.txt" adds a line end; it names the same version.
    const auto announced = ParseUpdateVersion(TrimmedVersionText(ReadTextFile(LocalPath(kVersionFile))));
    if (!announced) return NoUpdatePath();
    const auto own = ParseUpdateVersion(TrimmedVersionText(VersionText));
    // Without a version of its own the program cannot tell forward from back.
    if (!own || *announced <= *own) return CurrentPath();

    switch (DownloadFile(serverFolder + kListFile, LocalPath(kListFile), kListFileBound, DeadlineFloorSeconds)) {
        case TDownloadOutcome::doComplete: break;
        case TDownloadOutcome::doRefused: return NoUpdatePath();
        case TDownloadOutcome::doTooLarge: return AbandonPath();
        case TDownloadOutcome::doFailed: return FailurePath();
    }
    std::string listBytes, trustedComment;
    if (!FetchProvedList(listBytes, trustedComment)) return AbandonPath();
    const TMemIniFile list = TMemIniFile::FromBytes(listBytes);
    if (!IsForwardList(list, trustedComment, *announced, *own)) return AbandonPath();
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
    InstallWhenNoScanRuns(entries);
}

// Fetches the list's signature and checks the list against the built-in key.
// The bytes that were checked are the ones handed back, so nothing can change
// between the proof and the use; so is the signed trusted comment.
bool TUpdaterThread::FetchProvedList(std::string& listBytes, std::string& trustedComment) {
    TMinisignKey key;
    if (!ParseMinisignPublicKey(PublicKey, key)) return false;
    const std::string address = BaseAddress + kServerFolder + kSignatureFile;
    if (DownloadFile(address, LocalPath(kSignatureFile), kSignatureFileBound, DeadlineFloorSeconds) !=
        TDownloadOutcome::doComplete)
        return false;
    listBytes = ReadFileBytes(LocalPath(kListFile));
    return VerifyMinisign(key, listBytes, ReadFileBytes(LocalPath(kSignatureFile)), &trustedComment);
}

bool TUpdaterThread::FetchEntry(const TUpdateEntry& entry) {
    const std::string path = LocalPath(entry.LocalName + ".up");
    fetchedFiles_.push_back(path);
    // A byte past the listed size already disproves the file: no need for the rest.
    if (DownloadFile(entry.RemoteFile, path, entry.Size, DeadlineFor(entry.Size)) != TDownloadOutcome::doComplete)
        return false;
    return FileMatches(path, entry.Size, entry.Sha256);
}

long TUpdaterThread::DeadlineFor(uint64_t size) const {
    const uint64_t extra = size / kSlowestBytesPerSecond;
    if (extra >= static_cast<uint64_t>(kLongestDeadlineSeconds)) return kLongestDeadlineSeconds;
    return std::min(kLongestDeadlineSeconds, DeadlineFloorSeconds + static_cast<long>(extra));
}

// Ending the program in the middle of a scan would cut the scan short, so
// the installation waits for its end. The last question and the start of
// the installation are one step on the main thread: no scan can start
// between them.
void TUpdaterThread::InstallWhenNoScanRuns(const std::vector<TUpdateEntry>& entries) {
    for (;;) {
        bool scanning = true;
        bool started = false;
        Synchronize([&] {
            scanning = window_.ScanRunning();
            if (scanning) return;
            try {
                started = StartInstallation(entries);
            } catch (...) {
                started = false;
            }
            if (started) FinishInstallation();
        });
        if (!scanning) {
            if (!started) AbandonPath();
            return;
        }
        // The window is closing: leave nothing behind and say nothing.
        if (!PauseUnlessTerminated()) return RemoveScratchFiles();
    }
}

bool TUpdaterThread::PauseUnlessTerminated() {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ScanPollMilliseconds);
    while (!Terminated()) {
        const auto now = steady_clock::now();
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, milliseconds(50)));
    }
    return false;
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
    scriptWritten_ = true;
    if (!WriteNewFileAtomically(LocalPath(ScriptName()), reinterpret_cast<const uint8_t*>(script.data()), script.size()))
        return false;
    RemoveFile(LocalPath(kListFile));
    RemoveFile(LocalPath(kSignatureFile));
    return StartScriptHidden(LocalPath(ScriptName()));
}

// Runs on the main thread, in the step that started the script.
void TUpdaterThread::FinishInstallation() {
    StatusText = "Restarting";
    window_.UpdateRecoveryStatus(StatusText);
    RemoveFile(LocalPath(kVersionFile));
    window_.UpdateStatus("Update completed");
    Progress = 0;
    window_.SetUpdateProgress(0);
    window_.TerminateApp();
}

std::string TUpdaterThread::ScriptName() const {
#ifdef _WIN32
    return "updater.bat";
#else
    return "updater.sh";
#endif
}

void TUpdaterThread::FailurePath() { EndWithoutUpdate(kUpdateNoConnectionText); }

void TUpdaterThread::NoUpdatePath() { EndWithoutUpdate(kNoUpdateText); }

// Nothing to install: nothing of the check stays behind, and the status says why.
void TUpdaterThread::EndWithoutUpdate(const std::string& reason) {
    RemoveScratchFiles();
    ShowStatus("Update completed");
    StatusText = reason;
    ShowRecoveryStatus(StatusText);
    Progress = 0;
    ShowProgress();
}

void TUpdaterThread::CurrentPath() {
    RemoveScratchFiles();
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

// The script goes only when this run wrote it: one left by the previous
// update may still be finishing its last lines.
void TUpdaterThread::RemoveScratchFiles() {
    for (const std::string& path : fetchedFiles_) RemoveFile(path);
    fetchedFiles_.clear();
    for (const char* name : {kListFile, kSignatureFile, kVersionFile}) RemoveFile(LocalPath(name));
    if (scriptWritten_) RemoveFile(LocalPath(ScriptName()));
}

TDownloadOutcome TUpdaterThread::DownloadFile(const std::string& address, const std::string& localPath,
                                              uint64_t maxBytes, long deadlineSeconds) {
    std::unique_ptr<TFileStream> file;
    std::exception_ptr fileError;
    bool created = false;
    uint64_t contentLength = 0;

    THttpReceiver receiver;
    receiver.OnHead = [&](const THttpAnswerHead& head) {
        // Only a successful answer with a length within the bound counts; an
        // error page is not stored.
        if (!IsSuccess(head.Status) || head.ContentLength <= 0 || static_cast<uint64_t>(head.ContentLength) > maxBytes)
            return false;
        contentLength = static_cast<uint64_t>(head.ContentLength);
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
    request.UserAgent = kUpdateUserAgent;
    request.ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    request.DeadlineSeconds = deadlineSeconds;
    request.MaxBodyBytes = static_cast<int64_t>(std::min<uint64_t>(maxBytes, std::numeric_limits<int64_t>::max()));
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
    if (!fileError && complete && contentLength != 0) return TDownloadOutcome::doComplete;

    if (created) RemoveFile(localPath);
    if (fileError) std::rethrow_exception(fileError);
    if (head.Status != 0 && !IsSuccess(head.Status)) return TDownloadOutcome::doRefused;
    if (head.PastBound) return TDownloadOutcome::doTooLarge;
    return TDownloadOutcome::doFailed;
}

void TUpdaterThread::ShowStatus(const std::string& text) {
    Synchronize([this, &text] {
        if (!window_.ScanRunning()) window_.UpdateStatus(text);
    });
}

void TUpdaterThread::ShowRecoveryStatus(const std::string& text) {
    Synchronize([this, &text] {
        if (!window_.ScanRunning()) window_.UpdateRecoveryStatus(text);
    });
}

void TUpdaterThread::ShowProgress() {
    // Ties go to the even neighbour, the default rounding mode.
    const int position = static_cast<int>(std::nearbyint(Progress));
    Synchronize([this, position] {
        if (!window_.ScanRunning()) window_.SetUpdateProgress(position);
    });
}

}  // namespace orvella
