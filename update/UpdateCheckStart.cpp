/*
 * Decides where this run looks for updates and starts the worker that does it. The address and key
 * come from build-time macros, and the settings may replace the address. StartUpdateCheck fills a
 * self-freeing thread with the version, folder, address and key, and only then starts it.
 */
#include "update/UpdateCheckStart.h"

namespace orvella {

std::string BuiltInUpdateAddress() { return ORVELLA_UPDATE_URL; }

std::string BuiltInUpdatePublicKey() { return ORVELLA_UPDATE_PUBKEY; }

TUpdateSource BuiltInUpdateSource() { return {BuiltInUpdateAddress(), BuiltInUpdatePublicKey()}; }

TUpdateSource UpdateSourceFor(const TMemIniFile& settings, const std::string& builtInAddress,
                              const std::string& builtInKey) {
    TUpdateSource source;
    // If either built-in value is missing, both fields stay empty, so even a set UpdateURL starts
    // no check.
    if (builtInAddress.empty() || builtInKey.empty()) return source;
    source.BaseAddress = settings.ReadString("main", "UpdateURL", builtInAddress);
    if (source.BaseAddress.empty()) source.BaseAddress = builtInAddress;
    if (source.BaseAddress.back() != '/') source.BaseAddress += '/';
    source.PublicKey = builtInKey;
    return source;
}

TUpdaterThread* StartUpdateCheck(IUpdateWindow& window, const std::string& versionText,
                                 const std::string& programFolder, const TMemIniFile& settings) {
    return StartUpdateCheck(window, versionText, programFolder, settings, BuiltInUpdateSource());
}

TUpdaterThread* StartUpdateCheck(IUpdateWindow& window, const std::string& versionText,
                                 const std::string& programFolder, const TMemIniFile& settings,
                                 const TUpdateSource& builtIn, const TUpdaterFactory& create) {
    const TUpdateSource source = UpdateSourceFor(settings, builtIn.BaseAddress, builtIn.PublicKey);
    if (source.BaseAddress.empty()) return nullptr;
    // A factory's thread gets the same fields and self-freeing as the default one. All are set
    // before Start, so the worker reads them complete.
    TUpdaterThread* thread = create ? create(window) : new TUpdaterThread(true, window);
    thread->FreeOnTerminate = true;
    thread->VersionText = versionText;
    thread->ProgramFolder = programFolder;
    thread->BaseAddress = source.BaseAddress;
    thread->PublicKey = source.PublicKey;
    thread->Start();
    return thread;
}

}  // namespace orvella
