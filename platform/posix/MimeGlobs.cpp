/*
 * Loads shared-mime-info globs2 lines into a list and chooses a type for a file name by
 * shell-pattern matching, preferring a higher weight and then a longer pattern.
 */
#include <fnmatch.h>

#include <algorithm>
#include <fstream>

#include "platform/posix/MimeDatabase.h"

namespace orvella {

namespace {

std::string Lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Every colon splits, so "50:text/plain:*.txt" gives three fields, and a trailing colon gives
    // an empty last field.
    for (size_t colon; (colon = line.find(':', start)) != std::string::npos; start = colon + 1)
        fields.push_back(line.substr(start, colon - start));
    fields.push_back(line.substr(start));
    return fields;
}

}  // namespace

void TMimeGlobs::Load(const std::string& globs2File) {
    std::ifstream in(globs2File);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> fields = SplitFields(line);
        // Lines with no type or pattern, or with a weight stoi rejects, are skipped without
        // failing the load.
        if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) continue;
        int weight = 0;
        try {
            weight = std::stoi(fields[0]);
        } catch (const std::exception&) {
            continue;
        }
        // "cs" anywhere in the fourth field marks the pattern as case-sensitive.
        const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        globs_.push_back({weight, fields[1], fields[2], caseSensitive});
    }
}

std::string TMimeGlobs::Match(const std::string& fileName) const {
    const std::string lowerName = Lowercase(fileName);
    const TGlob* best = nullptr;
    for (const TGlob& glob : globs_) {
        // Case-insensitive globs are tested against the lowercased name, while the pattern is used
        // as loaded.
        const std::string& name = glob.CaseSensitive ? fileName : lowerName;
        if (fnmatch(glob.Pattern.c_str(), name.c_str(), 0) != 0) continue;
        // At equal weight "*.tar.gz" beats "*.gz" by length; a tie in both keeps the glob loaded
        // first.
        if (best == nullptr || glob.Weight > best->Weight ||
            (glob.Weight == best->Weight && glob.Pattern.size() > best->Pattern.size()))
            best = &glob;
    }
    return best != nullptr ? best->Type : "";
}

}  // namespace orvella
