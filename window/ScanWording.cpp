/*
 * Turns a scan's outcome into the sentences the user reads. FailureText hands a source that never
 * opened to OpenFailureText; otherwise it joins Reason, the sentence chosen by the failure kind,
 * with SystemWords, the system's own text. OpenFailureText adds the hint about rights.
 * ScanSummaryText builds on ScanSummaryCaption and FailureText, with one labelled line for each
 * count. Each fixed sentence goes through TranslateText before its numbers or paths are filled in.
 */
#include "window/ScanWording.h"

#include "i18n/Placeholders.h"
#include "i18n/TranslateText.h"
#include "platform/Privilege.h"
#include "platform/RawDevice.h"

namespace orvella {

namespace {

// Translates first and fills in afterwards, so the sentence keeps its "%s" when it is looked up,
// and the path itself is never passed to TranslateText.
std::string WithPath(const char* sentence, const std::string& path) {
    return FillTextPlaceholders(TranslateText(sentence), {path});
}

// Called only for sfFolderRefused. Each refusal kind has its own sentence about outcome.Path.
std::string FolderRefusal(const TScanOutcome& outcome) {
    switch (outcome.Refusal) {
        case TFolderRefusal::frSymbolicLink:
            return WithPath("The folder \"%s\" is a symbolic link; no picture is written there", outcome.Path);
        case TFolderRefusal::frLinkOrMountPoint:
            return WithPath("The folder \"%s\" is a link or a mount point; no picture is written there", outcome.Path);
        case TFolderRefusal::frOtherDrive:
            return WithPath("The folder \"%s\" is on another drive than the output folder; no picture is written there",
                            outcome.Path);
        case TFolderRefusal::frNotAFolder:
            return WithPath("The folder \"%s\" is not a folder; no picture is written there", outcome.Path);
        case TFolderRefusal::frBehindLink:
            return WithPath("The folder \"%s\" cannot be reached without following a link", outcome.Path);
        case TFolderRefusal::frChanged:
            return WithPath("The folder \"%s\" was changed while it was being checked", outcome.Path);
        case TFolderRefusal::frMoved:
            return WithPath("The folder \"%s\" was moved or replaced during the scan; no picture is written there",
                            outcome.Path);
    }
    // A Refusal value that no case names ends here and is told as a folder that was changed while
    // it was being checked.
    return WithPath("The folder \"%s\" was changed while it was being checked", outcome.Path);
}

// The reason itself, without the system's words.
std::string Reason(const TScanOutcome& outcome) {
    // sfNone gives an empty reason. sfUnexpected, and any value no case names, falls out of the
    // switch to "Unknown error".
    switch (outcome.Failure) {
        case TScanFailure::sfNone: return std::string();
        case TScanFailure::sfNoMedium: return TranslateText("Please insert a disk. The drive is empty!");
        case TScanFailure::sfCannotOpenSource: return TranslateText("Please check the disk. The drive can't be read!");
        case TScanFailure::sfSourceGone: return TranslateText("The source can no longer be read");
        case TScanFailure::sfSourceShorter:
            // Both numbers are cast to long long for the placeholder list. For example, a source
            // that ends at byte 4096 of 8192 reads "...it ends at byte 4096 of 8192".
            return FillPlaceholders(TranslateText("The source became shorter during the scan: it ends at byte %d of %d"),
                                    {static_cast<long long>(outcome.SourceEnd),
                                     static_cast<long long>(outcome.SourceSize)});
        case TScanFailure::sfZeroSectorSize: return TranslateText("The drive reports a sector size of 0");
        case TScanFailure::sfZeroSize: return TranslateText("The drive reports a size of 0");
        case TScanFailure::sfSectorSizeTooLarge: return TranslateText("The drive's sector size is too large");
        case TScanFailure::sfOutOfMemory: return TranslateText("Out of memory");
        case TScanFailure::sfCannotCreateFolder: return WithPath("The folder \"%s\" cannot be created", outcome.Path);
        case TScanFailure::sfCannotSavePicture: return WithPath("The picture \"%s\" cannot be saved", outcome.Path);
        case TScanFailure::sfCannotFlush:
            return WithPath("The pictures in \"%s\" cannot be written to their disk", outcome.Path);
        case TScanFailure::sfFolderRefused: return FolderRefusal(outcome);
        case TScanFailure::sfUnexpected: break;
    }
    return TranslateText("Unknown error");
}

// The system's words; the one error of our own is a text of the packs.
std::string SystemWords(const TScanOutcome& outcome) {
    // This one error code is given a translated phrase in place of the system's text. Every other
    // code gives SystemText unchanged, which may be empty.
    if (outcome.SystemError == kErrorNotADriveOrImage)
        return TranslateText("not a drive, a partition or a disk image file");
    return outcome.SystemText;
}

}  // namespace

std::string FailureText(const TScanOutcome& outcome) {
    // Order matters here. A source that was never opened gets the open message, with its rights
    // hint, before any other rule applies. OpenFailureText is called with its defaults: the window
    // front end and the program's current rights.
    if (!outcome.Failed()) return std::string();
    if (outcome.SourceUnopened()) return OpenFailureText(outcome);
    // An error nobody foresaw has only its own words.
    if (outcome.Failure == TScanFailure::sfUnexpected && !outcome.SystemText.empty()) return outcome.SystemText;
    const std::string words = SystemWords(outcome);
    // With system words the result is "reason: words". Without them it is the reason alone, with
    // no trailing colon.
    return words.empty() ? Reason(outcome) : Reason(outcome) + ": " + words;
}

std::string OpenFailureText(const TScanOutcome& outcome, TFrontEnd frontEnd, bool hasRights) {
    std::string text = Reason(outcome);
    // Without the rights a whole drive answers "permission denied": say what
    // helps. One refused although it has them is told the system's reason alone.
    if (outcome.Failure == TScanFailure::sfCannotOpenSource && IsAccessDeniedError(outcome.SystemError) && !hasRights) {
        text.append(" ").append(TranslateText("Reading whole drives needs administrator rights."));
        // Only the window adds the sentence on how to start with rights. The command line stops
        // after the sentence about administrator rights.
        if (frontEnd == TFrontEnd::feWindow) text.append(" ").append(TranslateText(HowToStartWithRights()));
    }
    const std::string words = SystemWords(outcome);
    // Here the system's words go in brackets after the text, whereas FailureText puts them after a
    // colon.
    return words.empty() ? text : text + " (" + words + ")";
}

std::string UnreadableSectorsText(uint64_t count) {
    // The count is cast to long long to fit the placeholder list.
    return FillPlaceholders(TranslateText("%d unreadable sectors were read as zeros"), {static_cast<long long>(count)});
}

std::string ScanSummaryCaption(const TScanOutcome& outcome) {
    // A failed scan is captioned as failed even when it was also cancelled.
    if (outcome.Failed()) return TranslateText("Recovery failed");
    return TranslateText(outcome.Cancelled() ? "Operation aborted." : "Recovery completed");
}

std::string ScanSummaryText(const TScanOutcome& outcome, long long secondsTaken, const std::string& folder,
                            const char* lineBreak) {
    // The caption comes first. A failure appends its full FailureText after a colon on the same
    // line, and each later line starts with lineBreak.
    std::string text = ScanSummaryCaption(outcome);
    if (outcome.Failed()) text.append(": ").append(FailureText(outcome));
    const auto line = [&](const char* label, const std::string& value) {
        text.append(lineBreak).append(TranslateText(label)).append(": ").append(value);
    };
    line("Pictures restored", std::to_string(outcome.PicturesSaved));
    line("Pictures passed over by the filters", std::to_string(outcome.PicturesPassedOver));
    // Only the thorough search puts pictures together or keeps partial ones.
    if (outcome.PicturesJoined != 0 || outcome.PicturesPartial != 0) {
        line("Pictures put together from pieces", std::to_string(outcome.PicturesJoined));
        line("Partial pictures", std::to_string(outcome.PicturesPartial));
    }
    // Their previews were saved instead: the user is told the real pictures were there.
    if (outcome.FilesNotWhole != 0)
        line("RAW or HEIC files that could not be saved whole", std::to_string(outcome.FilesNotWhole));
    line("Unreadable sectors", std::to_string(outcome.UnreadableSectors));
    // A negative duration is shown as 0. For example, 3725 seconds gives 3725/3600 = 1 h, 3725/60
    // % 60 = 2 m and 3725 % 60 = 5 s. Hours are not wrapped, so 90000 seconds shows as 25 h.
    if (secondsTaken < 0) secondsTaken = 0;
    line("Time taken", FillPlaceholders(TranslateText("%d h %d m %d s"),
                                        {secondsTaken / 3600, secondsTaken / 60 % 60, secondsTaken % 60}));
    line("Saved in", folder);
    return text;
}

std::string PowerOffCountdownText(int secondsLeft) {
    return FillPlaceholders(TranslateText("The computer turns off in %d seconds."), {secondsLeft});
}

std::string FolderRefusalText(TFolderVerdict verdict, const std::string& folder, const std::string& problem,
                              const char* lineBreak) {
    // A folder on the source drive gets its own two-line explanation. The problem text, when there
    // is one, follows on a third line in brackets.
    if (verdict == TFolderVerdict::fvOnSource) {
        std::string text = TranslateText("Please select a folder on a different drive!");
        text.append(lineBreak);
        text.append(TranslateText("You can't save the files to the same drive they get recovered from."));
        if (!problem.empty()) text.append(lineBreak).append("(").append(problem).append(")");
        return text;
    }
    // Every other verdict gives one line: the folder sentence, a colon, and the problem as it was
    // passed, even when that is empty.
    return WithPath("The output folder \"%s\" cannot be used", folder) + ": " + problem;
}

}  // namespace orvella
