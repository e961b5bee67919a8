/*
 * Reads a byte range from a stream, clamped to the file's end, for offsets that come from the
 * file's own headers.
 */
#include "versioninfo/FileRange.h"

#include <algorithm>

namespace orvella {

std::vector<uint8_t> ReadFileRange(TStream& file, uint64_t offset, size_t count) {
    const int64_t size = file.Size();
    // A negative Size also gives an empty result, as an offset at or past the end does.
    if (size < 0 || offset >= static_cast<uint64_t>(size)) return {};
    const uint64_t available = static_cast<uint64_t>(size) - offset;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(count, available)));
    if (file.Seek(static_cast<int64_t>(offset), TSeekOrigin::soBeginning) != static_cast<int64_t>(offset)) return {};
    size_t filled = 0;
    // A seek that does not land on offset gives nothing. The loop keeps reading because one Read
    // may return fewer bytes than asked, and a zero read ends it early with the result shrunk to
    // what arrived.
    while (filled < bytes.size()) {
        const size_t read = file.Read(bytes.data() + filled, bytes.size() - filled);
        if (read == 0) break;
        filled += read;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace orvella
