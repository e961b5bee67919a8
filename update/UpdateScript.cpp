#include "update/UpdateScript.h"

#include "base/AnsiText.h"

namespace orvella {

namespace {

constexpr const char* kBatchName = "updater.bat";
constexpr const char* kShellName = "updater.sh";

// The names in a script have passed IsSafeLocalName; the folder is the
// program's own and may hold anything, so the shell gets it single-quoted.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The program's folder as the interpreter knows it: the folder of the
// script itself, which lies there, with its trailing backslash. Written this
// way the folder never passes through a code page (the interpreter reads a
// script in the console's code page, not the ANSI one, so a folder with a
// letter beyond ASCII in its name would come out wrong), and no "%", "^" or
// "&" in it is ever read as the script's own syntax.
constexpr const char* kFolder = "%~dp0";

// The folder for start's /D, "<folder>." rather than ending in a backslash:
// a start that splits its arguments the C way (wine's does) reads a
// backslash before the closing quote as a quote and loses the folder.
// Windows takes "<folder>\." for the folder itself, the root of a drive too.
constexpr const char* kWorkingFolder = "%~dp0.";

void AddBatchLine(std::string& script, const std::string& line) { script += line + "\r\n"; }

// Called when an old file is still there: waits a second, and after the
// bound removes the script and ends it. It sits after the closing line and
// the exit behind it, so only a call reaches it. (Windows' interpreter stops
// anyway once the script has deleted itself; wine's goes on reading.)
void AddBatchWait(std::string& script, int waitSeconds) {
    AddBatchLine(script, ":orvellawait");
    AddBatchLine(script, "set /a orvellatries+=1");
    AddBatchLine(script, "if %orvellatries% gtr " + std::to_string(waitSeconds) + " goto orvellagiveup");
    AddBatchLine(script, "ping -n 2 127.0.0.1 >nul");
    AddBatchLine(script, "goto :eof");
    AddBatchLine(script, ":orvellagiveup");
    AddBatchLine(script, "del \"" + std::string(kFolder) + kBatchName + "\"");
    AddBatchLine(script, "exit");
}

}  // namespace

std::string BatchScriptText(const std::vector<TUpdateEntry>& entries, int waitSeconds) {
    const std::string folder = kFolder;
    std::string script;
    for (const TUpdateEntry& entry : entries) {
        const std::string path = "\"" + folder + entry.LocalName + "\"";
        AddBatchLine(script, ":" + entry.Section);
        AddBatchLine(script, "del " + path);
        AddBatchLine(script, "if exist " + path + " call :orvellawait");
        AddBatchLine(script, "if exist " + path + " goto " + entry.Section);
        AddBatchLine(script, "ren \"" + folder + entry.LocalName + ".up\" \"" + entry.LocalName + "\"");
    }
    for (const TUpdateEntry& entry : entries)
        if (entry.Run == 1)
            AddBatchLine(script, "start \"\" /D \"" + std::string(kWorkingFolder) + "\" \"" + folder + entry.LocalName + "\"");
    AddBatchLine(script, "del \"" + folder + kBatchName + "\"");
    AddBatchLine(script, "exit /b");
    AddBatchWait(script, waitSeconds);
    return Utf8ToAnsi(script);
}

std::string ShellScriptText(const std::string& folder, const std::vector<TUpdateEntry>& entries, uint32_t programPid,
                            int waitSeconds) {
    const std::string self = ShellQuoted(folder + kShellName);
    std::string script = "#!/bin/sh\n# Installs an update of Orvella once the program has ended, then removes itself.\n";
    script += "tries=0\n";
    script += "while kill -0 " + std::to_string(programPid) + " 2>/dev/null; do\n";
    script += "    if [ \"$tries\" -ge " + std::to_string(waitSeconds) + " ]; then rm -f -- " + self + "; exit 1; fi\n";
    script += "    sleep 1\n";
    script += "    tries=$((tries + 1))\n";
    script += "done\n";
    for (const TUpdateEntry& entry : entries) {
        const std::string target = ShellQuoted(folder + entry.LocalName);
        const std::string fresh = ShellQuoted(folder + entry.LocalName + ".up");
        // The new file may run when the old one could, or when it is to be started.
        if (entry.Run == 1)
            script += "chmod +x -- " + fresh + "\n";
        else
            script += "if [ -x " + target + " ]; then chmod +x -- " + fresh + "; fi\n";
        script += "mv -f -- " + fresh + " " + target + "\n";
    }
    for (const TUpdateEntry& entry : entries)
        if (entry.Run == 1)
            script += "(cd " + ShellQuoted(folder) + " && exec " + ShellQuoted(folder + entry.LocalName) +
                      ") </dev/null >/dev/null 2>&1 &\n";
    script += "rm -f -- " + self + "\n";
    return script;
}

}  // namespace orvella
