#pragma once
// Writing a file so that it is either complete or not there at all.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvella {

// Writes the bytes under a temporary name in the target's folder and renames
// the result to path, replacing a file of that name. On any failure the
// temporary file is removed and EOSError is raised with the system's error.
void WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// The temporary name used for path while it is being written.
std::string TemporaryNameFor(const std::string& path);

}  // namespace orvella
