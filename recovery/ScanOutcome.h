#pragma once
// How a scan ended, as codes and values: the front ends put it into words
// in the language of the moment, and the command line picks its exit status
// from it.

#include <cstdint>
#include <string>

#include "base/Exceptions.h"
#include "platform/FolderHandle.h"

namespace orvella {

enum class TScanEnd { seCompleted, seCancelled, seFailed };

enum class TScanFailure {
    sfNone,
    // The source could not be opened; no byte was read.
    sfNoMedium,
    sfCannotOpenSource,
    // The source stopped answering, or shrank, during the scan.
    sfSourceGone,
    sfSourceShorter,
    // The source's geometry cannot be scanned.
    sfZeroSectorSize,
    sfZeroSize,
    sfSectorSizeTooLarge,
    sfOutOfMemory,
    // The pictures cannot go where they were meant to.
    sfCannotCreateFolder,
    sfCannotSavePicture,
    sfCannotFlush,
    sfFolderRefused,  // Refusal says why
    // Anything else; SystemText holds what the error said of itself.
    sfUnexpected,
};

struct TScanOutcome {
    TScanEnd End = TScanEnd::seCompleted;
    TScanFailure Failure = TScanFailure::sfNone;
    std::string Path;         // the file or folder a failure concerns
    TFolderRefusal Refusal = TFolderRefusal::frChanged;  // sfFolderRefused only
    int SystemError = 0;      // errno (Win32 error on Windows); 0 when no system call failed
    std::string SystemText;   // the system's own words for it
    uint64_t SourceEnd = 0;   // sfSourceShorter: the byte the source ends at now
    uint64_t SourceSize = 0;  // sfSourceShorter: its size when the scan began
    int32_t PicturesSaved = 0;
    int32_t PicturesPassedOver = 0;  // complete, but not of the kinds asked for
    // A deep scan's: pictures saved whole that were put together from pieces
    // (counted in PicturesSaved too), and cut-off pictures saved under Partial/
    // (not counted there).
    int32_t PicturesJoined = 0;
    int32_t PicturesPartial = 0;
    uint64_t UnreadableSectors = 0;  // read as zeros
    // The report could not be written whole: the system's error of the first
    // write that failed; 0 when it was, or when none was asked for.
    int ReportError = 0;
    int32_t FilesNotWhole = 0;       // RAW and HEIC files found but not saved: their structure did not hold

    bool Completed() const { return End == TScanEnd::seCompleted; }
    bool Cancelled() const { return End == TScanEnd::seCancelled; }
    bool Failed() const { return End == TScanEnd::seFailed; }
    // The source was never read: it could not be opened or held no medium.
    bool SourceUnopened() const {
        return Failure == TScanFailure::sfNoMedium || Failure == TScanFailure::sfCannotOpenSource;
    }
};

// An error that ends a scan, carrying the outcome's failure fields. Its
// what() is an English sentence for logs; nobody shows it to a user.
class EScanFailure : public Exception {
public:
    explicit EScanFailure(TScanOutcome failure);
    const TScanOutcome& Failure() const { return failure_; }

    static EScanFailure OfSystem(TScanFailure failure, int systemError, std::string path = {});
    // A failure whose reason is a text of our own (a path that cannot be resolved).
    static EScanFailure OfProblem(TScanFailure failure, std::string path, std::string problem);
    static EScanFailure SourceShorter(uint64_t endsAt, uint64_t size);
    static EScanFailure FolderRefused(const EFolderRefused& refusal);

private:
    TScanOutcome failure_;
};

}  // namespace orvella
