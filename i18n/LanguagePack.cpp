#include "i18n/LanguagePack.h"

#include "base/TextEncoding.h"
#include "i18n/EmbeddedResources.h"

namespace orvella {

namespace {

std::string ResourceBytes(const std::string& name) {
    const auto bytes = FindEmbeddedResource(name);
    if (!bytes) throw EResNotFound(name);
    return std::string(*bytes);
}

}  // namespace

TMemIniFile OpenLanguagePack(const std::string& identifier) { return TMemIniFile::FromBytes(ResourceBytes(identifier)); }

std::vector<std::string> SplitCatalogue(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// Without a byte-order mark the catalogue is read in the ANSI code page,
// like every text file of the program.
std::vector<std::string> ReadLanguageCatalogue() { return SplitCatalogue(DecodeText(ResourceBytes("LANGUAGES")).Utf8); }

}  // namespace orvella
