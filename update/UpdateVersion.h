#pragma once
// Version numbers of updates. An update only ever goes forward: a correctly
// signed list for an older version (one with a known fault, say) must not be
// installable by serving it again, so the signed list names the version it
// installs and the program compares it with its own, number by number.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace orvella {

struct TUpdateVersion {
    std::array<uint32_t, 4> Numbers{};
    auto operator<=>(const TUpdateVersion&) const = default;
};

// text without white space (blanks, tabs, CR, LF) at either end.
std::string TrimmedVersionText(const std::string& text);

// "1.5.0.17": exactly four decimal numbers joined by dots, nothing else
// (no blanks, signs or empty numbers). Nothing for any other text.
std::optional<TUpdateVersion> ParseUpdateVersion(const std::string& text);

// The version a minisign trusted comment names with a word "version=1.5.0.17"
// among words separated by blanks or tabs; nothing when no word or more than
// one names a version, or the version does not parse.
std::optional<TUpdateVersion> TrustedCommentVersion(const std::string& comment);

}  // namespace orvella
