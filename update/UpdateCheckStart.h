#pragma once
// The window's start-up hook for the update check.

#include <functional>
#include <string>

#include "base/IniFile.h"
#include "update/UpdaterThreadUnit.h"
#include "update/UpdateWindow.h"

namespace orvella {

// The address and key this build was made with (empty when not set).
std::string BuiltInUpdateAddress();
std::string BuiltInUpdatePublicKey();

struct TUpdateSource {
    std::string BaseAddress;  // ends in "/"; empty: no update check
    std::string PublicKey;    // empty: no update check
};

// BuiltInUpdateAddress and BuiltInUpdatePublicKey together.
TUpdateSource BuiltInUpdateSource();

// Where this run checks for updates. An empty built-in address turns the
// check off entirely (a distribution's package updates through its package
// manager); otherwise [main] UpdateURL of the settings, when given, replaces
// it. The key always comes from the build.
TUpdateSource UpdateSourceFor(const TMemIniFile& settings, const std::string& builtInAddress,
                              const std::string& builtInKey);

// Makes the worker, suspended; the default makes a TUpdaterThread.
using TUpdaterFactory = std::function<TUpdaterThread*(IUpdateWindow&)>;

// Starts the update check: a TUpdaterThread that frees itself when it ends,
// with the program's version text and folder. Answers the worker (not
// owned; the window keeps it only to know it) or nullptr when this build or
// these settings do not check for updates.
TUpdaterThread* StartUpdateCheck(IUpdateWindow& window, const std::string& versionText,
                                 const std::string& programFolder, const TMemIniFile& settings);
// The same with the build's address and key given by the caller, and the
// worker made by create when it is set.
TUpdaterThread* StartUpdateCheck(IUpdateWindow& window, const std::string& versionText,
                                 const std::string& programFolder, const TMemIniFile& settings,
                                 const TUpdateSource& builtIn, const TUpdaterFactory& create = {});

}  // namespace orvella
