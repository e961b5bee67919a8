/*
 * Names a file's type in words through the shared MIME database. SystemMimeFolders lists the mime
 * folders under the XDG data folders, the user's first. MimeTypeOfFile tries the file name against
 * the globs, then the leading bytes against the magic rules, then a text-or-binary guess.
 * MimeTypeDescription reads the English comment from that type's XML file. FileTypeName passes the
 * same folder list to both steps.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Shell.h"
#include "platform/posix/MimeDatabase.h"

namespace orvella {

namespace {

// The bytes the text guess looks at, and the least that is read for the magic rules.
constexpr size_t kTextSample = 128;

// A variable that is set but empty counts as unset.
std::string EnvironmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<uint8_t> LeadingBytes(const std::string& path, size_t count) {
    std::vector<uint8_t> bytes(count);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    // A short or unopenable file shrinks the vector to what was read, so a missing file gives no
    // bytes.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The desktops' last resort: text when the start holds no control bytes.
std::string TypeOfUnknownContent(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return "application/x-zerosize";
    for (size_t i = 0; i < bytes.size() && i < kTextSample; ++i) {
        const uint8_t c = bytes[i];
        const bool textControl = c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x1B;
        // Bytes from 0x20 up all pass, so UTF-8 text still counts as text.
        if (c < 0x20 && !textControl) return "application/octet-stream";
    }
    return "text/plain";
}

// "media/subtype" of plain characters, so that it can name a file safely.
bool IsTypeName(const std::string& type) {
    const size_t slash = type.find('/');
    // Rejects "/x", "x", "x/" and any "..", so "a/../b" can never reach a folder outside the mime
    // folder.
    if (slash == 0 || slash == std::string::npos || slash + 1 == type.size() || type.find("..") != std::string::npos)
        return false;
    for (size_t i = 0; i < type.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(type[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '-' || c == '.' || c == '_';
        // Only the first slash is allowed, so "a/b/c" fails at its second slash.
        if (!plain && i != slash) return false;
    }
    return true;
}

std::string DecodeEntities(const std::string& text) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string decoded;
    // An unknown entity such as "&#38;" is copied as it stands, one character at a time.
    for (size_t pos = 0; pos < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (text.compare(pos, std::char_traits<char>::length(entity), entity) == 0) {
                decoded += character;
                pos += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced) decoded += text[pos++];
    }
    return decoded;
}

// The <comment> without a language: the English description.
std::string EnglishComment(const std::string& xml) {
    // The literal "<comment>" cannot match a translated "<comment xml:lang=...>", so the first
    // plain one is taken.
    const std::string open = "<comment>", close = "</comment>";
    const size_t start = xml.find(open);
    if (start == std::string::npos) return "";
    const size_t end = xml.find(close, start + open.size());
    if (end == std::string::npos) return "";
    return DecodeEntities(xml.substr(start + open.size(), end - start - open.size()));
}

}  // namespace

std::vector<std::string> SystemMimeFolders() {
    const std::string home = EnvironmentOr("HOME", "");
    std::vector<std::string> dataFolders;
    if (const std::string userData = EnvironmentOr("XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
        !userData.empty())
        dataFolders.push_back(userData);
    const std::string systemData = EnvironmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    // The "<=" bound lets the last segment be read; empty segments are skipped: "a::b" gives "a"
    // at 0..1, nothing at 2, then "b" at 3..4.
    for (size_t start = 0; start <= systemData.size();) {
        const size_t colon = std::min(systemData.find(':', start), systemData.size());
        if (colon > start) dataFolders.push_back(systemData.substr(start, colon - start));
        start = colon + 1;
    }
    std::vector<std::string> mimeFolders;
    for (const std::string& folder : dataFolders) {
        std::error_code error;
        const std::string mime = folder + "/mime";
        // A failed check counts as no folder.
        if (std::filesystem::is_directory(mime, error)) mimeFolders.push_back(mime);
    }
    return mimeFolders;
}

std::string MimeTypeOfFile(const std::string& path, const std::vector<std::string>& mimeFolders) {
    TMimeGlobs globs;
    TMimeMagic magic;
    for (const std::string& folder : mimeFolders) {
        globs.Load(folder + "/globs2");
        magic.Load(folder + "/magic");
    }
    // A name match wins over content, and only the last path component is matched.
    const std::string byName = globs.Match(std::filesystem::path(path).filename().string());
    if (!byName.empty()) return byName;
    // Enough bytes for the deepest magic rule, and never fewer than the text sample.
    const std::vector<uint8_t> start = LeadingBytes(path, std::max(magic.BytesNeeded(), kTextSample));
    const std::string byContent = magic.Match(start.data(), start.size());
    return byContent.empty() ? TypeOfUnknownContent(start) : byContent;
}

std::string MimeTypeDescription(const std::string& type, const std::vector<std::string>& mimeFolders) {
    if (!IsTypeName(type)) return "";
    for (const std::string& folder : mimeFolders) {
        // The type becomes the relative path "media/subtype.xml", which is why IsTypeName must
        // pass first.
        std::ifstream in(folder + "/" + type + ".xml", std::ios::binary);
        if (!in) continue;
        const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first folder with a non-empty comment wins, so the user's own data comes before the
        // system's.
        if (std::string comment = EnglishComment(xml); !comment.empty()) return comment;
    }
    return "";
}

std::string FileTypeName(const std::string& path) {
    // The folders are found again, and the databases reloaded, on every call.
    const std::vector<std::string> folders = SystemMimeFolders();
    return MimeTypeDescription(MimeTypeOfFile(path, folders), folders);
}

}  // namespace orvella
