/*
 * Converts between UTF-8 byte strings and filesystem paths byte for byte through std::u8string, so
 * no code-page conversion takes place.
 */
#include "base/SystemFile.h"

namespace orvella {

std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace orvella
