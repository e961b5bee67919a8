#include "versioninfo/VersionBlockLocator.h"

#include <filesystem>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "versioninfo/ElfVersionSection.h"
#include "versioninfo/PeVersionResource.h"

namespace orvella {

std::optional<std::vector<uint8_t>> LoadVersionBlock(const std::string& path) {
    // Only regular files: opening a FIFO would wait for a writer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), error)) return std::nullopt;
    try {
        TFileStream file(path, TFileMode::fmOpenRead);
        if (LooksLikeElf(file)) return FindElfVersionSection(file);
        if (LooksLikePe(file)) return FindPeVersionResource(file);
    } catch (const Exception&) {
        // An unreadable file has no version resource that we could show.
    }
    return std::nullopt;
}

}  // namespace orvella
