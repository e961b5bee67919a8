#pragma once
// The console around a command-line program: its arguments, its output, and
// the user's way of stopping it.

#include <string>
#include <vector>

namespace orvella {

// Readies the standard streams before anything is written. POSIX: a reader
// that went away (orvella-cli ... | head) becomes a failed write to report,
// not a signal that kills the program mid-report. Windows: the console shows
// the UTF-8 the program writes; lines end in CR LF, as Windows programs' do.
void PrepareConsole();

// The program's arguments without its own name, in UTF-8. On Windows they
// are taken from the system's UTF-16 command line, not from argv, which
// holds them in the ANSI code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// From here on the first stop from the keyboard (Ctrl-C; on POSIX SIGTERM
// and SIGHUP, the terminal closing, too; Ctrl-Break on Windows) only asks the
// program to stop (StopRequested); a second one ends it at once.
void InstallStopHandlers();
bool StopRequested();

// Whether the error output is a terminal that can show a live line.
bool ErrorOutputIsTerminal();

}  // namespace orvella
