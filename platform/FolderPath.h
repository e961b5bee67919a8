#pragma once
// Where a folder path really leads. Judging a folder by its text is not
// enough: "new/../card/out" or a symbolic link can land on another drive than
// the text suggests, so every decision about a folder is made on the path the
// system will walk once the missing folders have been made.

#include <optional>
#include <string>

namespace orvella {

// The absolute path that folder leads to: "." and empty parts dropped, every
// symbolic link of the existing part followed where it stands (so "link/.."
// is the parent of the link's target, as the system sees it), and ".." after
// a folder still to be made taken back lexically, as it will be once the
// folder exists. Answers nothing, with the reason in problem, for a link
// whose target does not exist, a part that is not a folder, a loop of links,
// or a part that cannot be looked at.
std::optional<std::string> ResolveFolderPath(const std::string& folder, std::string& problem);

// Whether the system takes path (UTF-8) as the name of a folder to make
// (isFolder) or of a file, in the form this program hands it to the system.
bool PathFitsSystemLimit(const std::string& path, bool isFolder);

// Makes folder with every missing folder above it. Answers 0 (also when it
// exists already) or the system's error.
int MakeFolders(const std::string& folder);

}  // namespace orvella
