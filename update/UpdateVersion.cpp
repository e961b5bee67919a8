/*
 * Turns version text into four numbers and finds the version that a trusted comment names.
 * TrustedCommentVersion splits the comment into words, takes the value of its one "version=" word
 * and hands it to ParseUpdateVersion, which accepts only the exact four-number form.
 */
#include "update/UpdateVersion.h"

#include <charconv>

namespace orvella {

namespace {

constexpr const char* kWhiteSpace = " \t\r\n\v\f";
constexpr const char* kCommentSeparators = " \t";
const std::string kVersionWord = "version=";

}  // namespace

std::string TrimmedVersionText(const std::string& text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::optional<TUpdateVersion> ParseUpdateVersion(const std::string& text) {
    TUpdateVersion version;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    // Example: "1.5.0" fails at the fourth number because at has reached end; "1.5.0.17.2" parses
    // four numbers and then fails the end check.
    for (size_t i = 0; i < version.Numbers.size(); ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
        // from_chars takes no sign and no blank for an unsigned number.
        const auto [next, error] = std::from_chars(at, end, version.Numbers[i]);
        if (error != std::errc() || next == at) return std::nullopt;
        at = next;
    }
    if (at != end) return std::nullopt;
    return version;
}

std::optional<TUpdateVersion> TrustedCommentVersion(const std::string& comment) {
    std::optional<std::string> named;
    size_t start = comment.find_first_not_of(kCommentSeparators);
    while (start != std::string::npos) {
        const size_t end = comment.find_first_of(kCommentSeparators, start);
        const std::string word = comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (word.compare(0, kVersionWord.size(), kVersionWord) == 0) {
            // A second version word fails the whole comment, even when it names the same version.
            if (named) return std::nullopt;
            named = word.substr(kVersionWord.size());
        }
        start = comment.find_first_not_of(kCommentSeparators, end);
    }
    if (!named) return std::nullopt;
    return ParseUpdateVersion(*named);
}

}  // namespace orvella
