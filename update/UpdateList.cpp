#include "update/UpdateList.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "base/TextCase.h"

namespace orvella {

namespace {

bool IsHexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ParseSize(const std::string& text, uint64_t& size) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, size);
    return result.ec == std::errc() && result.ptr == end;
}

bool IsUnsafeCharacter(unsigned char c) {
    // Beyond ASCII a name stands for another file: Windows reads the list in
    // its ANSI code page, the shell script writes the bytes as they are.
    if (c < 0x20 || c >= 0x7F) return true;
    // Separators (":" names a drive in a batch script), quotes, wildcards, and
    // what cmd.exe or sh would expand or redirect.
    static const std::string kUnsafe = "/\\:\"'*?%!^&|<>$`";
    return kUnsafe.find(static_cast<char>(c)) != std::string::npos;
}

// The installation scripts lie in the program's folder under these names
// and remove themselves at the end: a file of the same name would replace
// the running script and then be deleted by it. Windows ignores letter case.
bool IsScriptName(const std::string& name) { return SameText(name, "updater.sh") || SameText(name, "updater.bat"); }

}  // namespace

std::string EntrySectionName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "file%.2d", n);
    return name;
}

bool IsSafeLocalName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '-') return false;
    // Windows drops a trailing dot or blank, so such a name stands for another file.
    if (name.back() == '.' || name.back() == ' ') return false;
    if (IsScriptName(name)) return false;
    for (const char c : name)
        if (IsUnsafeCharacter(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ReadUpdateEntries(const TMemIniFile& list, int files, std::vector<TUpdateEntry>& entries) {
    entries.clear();
    for (int n = 1; n <= files; ++n) {
        TUpdateEntry entry;
        entry.Section = EntrySectionName(n);
        entry.LocalName = list.ReadString(entry.Section, "localname", "");
        entry.RemoteFile = list.ReadString(entry.Section, "remotefile", "");
        entry.Run = list.ReadInteger(entry.Section, "run", 0);
        entry.Sha256 = list.ReadString(entry.Section, "sha256", "");
        if (!IsSafeLocalName(entry.LocalName) || entry.RemoteFile.empty() || !IsHexDigest(entry.Sha256) ||
            !ParseSize(list.ReadString(entry.Section, "size", ""), entry.Size))
            return false;
        entries.push_back(std::move(entry));
    }
    return true;
}

bool IsForwardList(const TMemIniFile& list, const std::string& trustedComment, const TUpdateVersion& announced,
                   const TUpdateVersion& own) {
    const std::optional<TUpdateVersion> listed = ParseUpdateVersion(list.ReadString("main", "version", ""));
    if (!listed) return false;
    const std::optional<TUpdateVersion> commented = TrustedCommentVersion(trustedComment);
    return commented && *commented == *listed && *listed == announced && *listed > own;
}

}  // namespace orvella
