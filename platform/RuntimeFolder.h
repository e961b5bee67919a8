#pragma once
// Small notes a program run leaves for the next run of the same user, kept
// in memory-backed runtime storage (never on a drive that may be scanned)
// and in a folder no other account can write.

#include <optional>
#include <string>

namespace orvella {

// Stores text under name; false when there is no private runtime folder or
// the note cannot be written (a note is a help, never a reason to fail).
bool WriteRuntimeNote(const std::string& name, const std::string& text);

// The note stored under name; nothing when there is none, it is not a plain
// file of this account, or it is larger than a note can be.
std::optional<std::string> ReadRuntimeNote(const std::string& name);

}  // namespace orvella
