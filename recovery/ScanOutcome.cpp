/*
 * Builds EScanFailure exceptions. Each factory fills only the TScanOutcome fields its kind of
 * failure uses. The constructor marks the outcome seFailed and hands Exception a log sentence made
 * by LogText. That sentence names the failure by the enum's number rather than a word, then adds
 * the path, the positions of a shrunk source and the system text, each only when present.
 */
#include "recovery/ScanOutcome.h"

namespace orvella {

namespace {

std::string LogText(const TScanOutcome& failure) {
    std::string text = "scan failure " + std::to_string(static_cast<int>(failure.Failure));
    if (!failure.Path.empty()) text += " \"" + failure.Path + "\"";
    if (failure.Failure == TScanFailure::sfSourceShorter)
        text += " at byte " + std::to_string(failure.SourceEnd) + " of " + std::to_string(failure.SourceSize);
    if (!failure.SystemText.empty()) text += ": " + failure.SystemText;
    return text;
}

}  // namespace

EScanFailure::EScanFailure(TScanOutcome failure) : Exception(LogText(failure)), failure_(std::move(failure)) {
    // Set here so that every factory's outcome reads as failed, whatever End the given outcome
    // held.
    failure_.End = TScanEnd::seFailed;
}

EScanFailure EScanFailure::OfSystem(TScanFailure failure, int systemError, std::string path) {
    TScanOutcome outcome;
    outcome.Failure = failure;
    outcome.Path = std::move(path);
    outcome.SystemError = systemError;
    // Error 0 means no system call failed, so no text is looked up for it.
    outcome.SystemText = systemError != 0 ? SystemErrorText(systemError) : std::string();
    return EScanFailure(std::move(outcome));
}

EScanFailure EScanFailure::OfProblem(TScanFailure failure, std::string path, std::string problem) {
    TScanOutcome outcome;
    outcome.Failure = failure;
    outcome.Path = std::move(path);
    outcome.SystemText = std::move(problem);
    return EScanFailure(std::move(outcome));
}

EScanFailure EScanFailure::SourceShorter(uint64_t endsAt, uint64_t size) {
    TScanOutcome outcome;
    outcome.Failure = TScanFailure::sfSourceShorter;
    outcome.SourceEnd = endsAt;
    outcome.SourceSize = size;
    return EScanFailure(std::move(outcome));
}

EScanFailure EScanFailure::FolderRefused(const EFolderRefused& refusal) {
    TScanOutcome outcome;
    outcome.Failure = TScanFailure::sfFolderRefused;
    outcome.Refusal = refusal.Refusal();
    outcome.Path = refusal.Folder();
    return EScanFailure(std::move(outcome));
}

}  // namespace orvella
