#pragma once
// An INI file held in memory: settings.ini, the language packs and update.ini.
//
// Reading rules: lines are trimmed, ";" starts a comment line, "[name]" starts
// a section, every other line is split at its first "="; section and key names
// are compared without regard to case, and the first of two equal keys answers.
// The text is decoded by its byte-order mark (UTF-8, UTF-16 LE/BE) or, without
// one, as the ANSI code page; it is written back in the encoding it was read in,
// sections and keys in the order they first appeared, lines ending in CR LF.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/TextEncoding.h"

namespace orvella {

class TMemIniFile {
public:
    // The largest file read by name: settings are a few hundred bytes, and a
    // device or a runaway file must not fill the memory.
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // Reads fileName when it exists; a missing file gives an empty store.
    // Raises EOSError when it exists but cannot be read: not a regular file
    // (a link to one is), larger than kMaxFileBytes, or refused by the system.
    explicit TMemIniFile(std::string fileName);
    // A store read from bytes already in memory (a language pack, update.ini).
    static TMemIniFile FromBytes(const std::string& bytes);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // An integer, any value other than 0 meaning true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    bool SectionExists(const std::string& section) const;
    // The name=value lines of a section, in file order (lines without "=" have an empty value).
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
    // The lines of a section as they stand: "name=value", or the whole line
    // when it holds no "=" (such a line never answers a look-up by name).
    std::vector<std::string> ReadSectionLines(const std::string& section) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Replaces the whole file with the memory copy; raises EOSError on failure.
    // The copy is made under the name plus ".tmp", created anew: whatever
    // stands at that name, a link included, is removed rather than followed.
    void UpdateFile() const;
    const std::string& FileName() const { return fileName_; }
    // Where UpdateFile writes from now on.
    void SetFileName(std::string fileName);

private:
    struct TLine {
        std::string Key;    // the text before the first "=" (trimmed), or the whole line
        std::string Value;
        bool HasValue = false;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };

    TMemIniFile() = default;
    void Parse(const std::string& utf8Text);
    const TSection* FindSection(const std::string& section) const;
    const TLine* FindKey(const std::string& section, const std::string& key) const;
    TSection& SectionForWriting(const std::string& section);
    std::string ComposeText() const;

    std::string fileName_;
    TTextEncoding encoding_ = TTextEncoding::Ansi;
    std::vector<TSection> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // lower-case name -> place in sections_
};

}  // namespace orvella
