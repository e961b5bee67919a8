#pragma once
// The shared MIME database of the freedesktop desktops (shared-mime-info):
// a file's type by its name (globs2) or, failing that, by its first bytes
// (magic), and the type's description. The folders are the "mime" folders
// of the XDG data directories.

#include <cstdint>
#include <string>
#include <vector>

namespace orvella {

// Types by file name: "weight:type:pattern[:flags]" lines.
class TMimeGlobs {
public:
    void Load(const std::string& globs2File);
    // The type of the highest weight, then of the longest pattern; "" when none matches.
    std::string Match(const std::string& fileName) const;

private:
    struct TGlob {
        int Weight;
        std::string Type;
        std::string Pattern;
        bool CaseSensitive;
    };
    std::vector<TGlob> globs_;
};

// Types by content: the binary "magic" file of update-mime-database.
class TMimeMagic {
public:
    // Reads the sections up to the first one it cannot understand.
    void Load(const std::string& magicFile);
    // How many leading bytes of a file the rules look at.
    size_t BytesNeeded() const { return bytesNeeded_; }
    // The type of the matching section with the highest priority; "" when none matches.
    std::string Match(const uint8_t* data, size_t size) const;

    struct TRule {
        uint32_t Indent = 0;
        uint32_t Offset = 0;
        std::string Value;
        std::string Mask;  // empty: every bit counts
        uint32_t Range = 1;
    };
    struct TSection {
        uint32_t Priority = 0;
        std::string Type;
        std::vector<TRule> Rules;
    };

private:
    std::vector<TSection> sections_;
    size_t bytesNeeded_ = 0;
};

// The mime folders to consult, the user's first.
std::vector<std::string> SystemMimeFolders();

// The file's MIME type: by name, else by content, else text/plain,
// application/x-zerosize or application/octet-stream.
std::string MimeTypeOfFile(const std::string& path, const std::vector<std::string>& mimeFolders);

// The type's description in English ("JPEG image"); "" when no folder describes it.
std::string MimeTypeDescription(const std::string& type, const std::vector<std::string>& mimeFolders);

}  // namespace orvella
