#pragma once
// A scan put into words, in the active language: why it failed, why its
// source could not be opened, why an output folder is refused. The window
// and the command line both speak through these, so they say the same.

#include <cstdint>
#include <string>

#include "platform/Privilege.h"
#include "recovery/OutputFolder.h"
#include "recovery/ScanOutcome.h"

namespace orvella {

// The reason a failed scan ended, with its path or numbers and, after a
// colon, the system's own words; empty for a scan that did not fail.
std::string FailureText(const TScanOutcome& outcome);

// Where the message is shown: the window adds how to start it with rights.
enum class TFrontEnd { feWindow, feCommandLine };

// The message of a source that could not be opened, with the hint about
// rights when that is what stands in the way and the program lacks them
// (hasRights), and the system's words in brackets.
std::string OpenFailureText(const TScanOutcome& outcome, TFrontEnd frontEnd = TFrontEnd::feWindow,
                            bool hasRights = HasAdministratorRights());

// "%d unreadable sectors were read as zeros"
std::string UnreadableSectorsText(uint64_t count);

// The summary of a scan that read its source, one line each: how it ended
// (with the whole reason of a failure), the pictures saved, those passed
// over by the filters, the unreadable sectors, the time it took and the
// folder the pictures are in.
std::string ScanSummaryText(const TScanOutcome& outcome, long long secondsTaken, const std::string& folder,
                            const char* lineBreak = "\n");

// The caption of that summary: "Recovery completed", "Operation aborted.", "Recovery failed".
std::string ScanSummaryCaption(const TScanOutcome& outcome);

// "The computer turns off in %d seconds."
std::string PowerOffCountdownText(int secondsLeft);

// Why an output folder is not used, for a verdict other than fvReady: for a
// folder on the source the two sentences of the refusal, one a line, with
// the road in brackets on a third; else the folder and the problem. A
// message box of Windows breaks its lines with "\r\n".
std::string FolderRefusalText(TFolderVerdict verdict, const std::string& folder, const std::string& problem,
                              const char* lineBreak = "\n");

}  // namespace orvella
