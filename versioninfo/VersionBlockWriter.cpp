/*
 * Turns a TVersionBlockSpec into the binary version resource and into resource script text.
 * TBlockWriter appends little-endian words and NUL-terminated UTF-16 text to one buffer, and each
 * node is bracketed by Open and Close. Nodes must close innermost first, because Close measures
 * from the node's start to the buffer's current end. BuildVersionBlock writes the root with its
 * fixed part, then StringFileInfo with one table, then VarFileInfo with its Translation value.
 * BuildVersionScript emits the same spec, and both take the table name and the translation pairs
 * from the same helpers.
 */
#include "versioninfo/VersionBlockWriter.h"

#include <charconv>
#include <cstdio>

#include "base/Exceptions.h"
#include "base/UnicodeText.h"

namespace orvella {

namespace {

constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;

// A node is written header first; its length is known only once its value
// and children are in, so Open leaves room and Close fills it in.
class TBlockWriter {
public:
    // Pads so the node starts on a four-byte boundary and writes a zero length to be patched
    // later. It then pads again so the value starts aligned. For the root, the 6 header bytes plus
    // "VS_VERSION_INFO" as 32 bytes of UTF-16 with its NUL come to 38, padded to 40.
    size_t Open(const std::string& key, uint16_t valueLength, uint16_t type) {
        Pad();
        const size_t start = bytes_.size();
        Word(0);
        Word(valueLength);
        Word(type);
        Text(key);
        Pad();
        return start;
    }
    void Close(size_t start) {
        // Counts the key, the value and every child written since Open, including the padding
        // between children.
        const size_t length = bytes_.size() - start;
        if (length > 0xFFFF) throw Exception("The version resource is larger than 64 KiB.");
        bytes_[start] = static_cast<uint8_t>(length);
        bytes_[start + 1] = static_cast<uint8_t>(length >> 8);
    }
    void Word(uint16_t value) {
        bytes_.push_back(static_cast<uint8_t>(value));
        bytes_.push_back(static_cast<uint8_t>(value >> 8));
    }
    void DoubleWord(uint32_t value) {
        Word(static_cast<uint16_t>(value));
        Word(static_cast<uint16_t>(value >> 16));
    }
    // UTF-16 with its NUL.
    void Text(const std::string& text) {
        const std::string units = Utf8ToUtf16(text, false);
        bytes_.insert(bytes_.end(), units.begin(), units.end());
        Word(0);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    // Children start on four-byte boundaries; the padding after the last
    // child belongs to no node's length.
    void Pad() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
};

uint16_t TextLength(const std::string& text) {
    // Text value lengths count UTF-16 units plus the NUL, not bytes: "1.5" gives 4.
    const size_t length = Utf8ToUtf16(text, false).size() / 2 + 1;
    if (length > 0xFFFF) throw Exception("A version string is longer than 64 KiB.");
    return static_cast<uint16_t>(length);
}

void WriteFixedPart(TBlockWriter& writer, const TFixedFileInfo& fixed) {
    // Thirteen words of four bytes make the 52 bytes of kFixedFileInfoSize, in the order
    // ReadFixedFileInfo reads them.
    for (uint32_t field : {fixed.Signature, fixed.StrucVersion, fixed.FileVersionMS, fixed.FileVersionLS,
                           fixed.ProductVersionMS, fixed.ProductVersionLS, fixed.FileFlagsMask, fixed.FileFlags,
                           fixed.FileOS, fixed.FileType, fixed.FileSubtype, fixed.FileDateMS, fixed.FileDateLS})
        writer.DoubleWord(field);
}

std::vector<std::pair<uint16_t, uint16_t>> TranslationsOf(const TVersionBlockSpec& spec) {
    if (!spec.Translations.empty()) return spec.Translations;
    return {{spec.Language, spec.CodePage}};
}

std::string TableName(const TVersionBlockSpec& spec) {
    char name[9];
    // Writes the language and code page as eight hex digits: 0x0409 and 0x04E4 give "040904E4".
    // The name comes from these two fields even when Translations is set.
    std::snprintf(name, sizeof name, "%.4X%.4X", spec.Language, spec.CodePage);
    return name;
}

// A string literal of a resource script: quotes doubled, backslashes escaped.
std::string ScriptString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // A quote is doubled and a backslash escaped, so a"b\c becomes "a""b\\c".
        if (c == '"') quoted += '"';
        if (c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string VersionNumbers(uint32_t mostSignificant, uint32_t leastSignificant) {
    char text[32];
    // Splits each half into its high and low 16 bits: 0x00010005 and 0x00000010 give "1,5,0,16".
    std::snprintf(text, sizeof text, "%u,%u,%u,%u", mostSignificant >> 16, mostSignificant & 0xFFFF,
                  leastSignificant >> 16, leastSignificant & 0xFFFF);
    return text;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

bool ParseFourPartVersion(const std::string& text, uint32_t& mostSignificant, uint32_t& leastSignificant) {
    uint32_t parts[4] = {0, 0, 0, 0};
    const char* pos = text.data();
    const char* const end = text.data() + text.size();
    for (size_t i = 0; i < 4; ++i) {
        // from_chars refuses signs and empty parts. Missing trailing parts stay zero, so "1.5"
        // gives 0x00010005 and 0. A fifth part or a trailing dot returns false.
        const auto [next, error] = std::from_chars(pos, end, parts[i]);
        if (error != std::errc() || parts[i] > 0xFFFF) return false;
        pos = next;
        if (pos == end) break;
        if (*pos != '.' || i == 3) return false;
        ++pos;
    }
    mostSignificant = parts[0] << 16 | parts[1];
    leastSignificant = parts[2] << 16 | parts[3];
    return true;
}

std::vector<uint8_t> BuildVersionBlock(const TVersionBlockSpec& spec) {
    TBlockWriter writer;
    const size_t root = writer.Open("VS_VERSION_INFO", kFixedFileInfoSize, kBinaryValue);
    WriteFixedPart(writer, spec.Fixed);

    const size_t stringFileInfo = writer.Open("StringFileInfo", 0, kTextValue);
    const size_t table = writer.Open(TableName(spec), 0, kTextValue);
    for (const auto& [key, value] : spec.Strings) {
        const size_t node = writer.Open(key, TextLength(value), kTextValue);
        writer.Text(value);
        writer.Close(node);
    }
    writer.Close(table);
    writer.Close(stringFileInfo);

    const auto translations = TranslationsOf(spec);
    const size_t varFileInfo = writer.Open("VarFileInfo", 0, kTextValue);
    // A binary value's length is in bytes: four per language and code page pair.
    const size_t var = writer.Open("Translation", static_cast<uint16_t>(translations.size() * 4), kBinaryValue);
    for (const auto& [language, codePage] : translations) {
        writer.Word(language);
        writer.Word(codePage);
    }
    writer.Close(var);
    writer.Close(varFileInfo);
    // Closing innermost first means each length already includes its finished children.
    writer.Close(root);
    return writer.Take();
}

std::string BuildVersionScript(const TVersionBlockSpec& spec) {
    const TFixedFileInfo& fixed = spec.Fixed;
    std::string script = "#pragma code_page(65001)\n1 VERSIONINFO\n";
    script += "FILEVERSION " + VersionNumbers(fixed.FileVersionMS, fixed.FileVersionLS) + "\n";
    script += "PRODUCTVERSION " + VersionNumbers(fixed.ProductVersionMS, fixed.ProductVersionLS) + "\n";
    script += "FILEFLAGSMASK " + Hex(fixed.FileFlagsMask) + "\nFILEFLAGS " + Hex(fixed.FileFlags) + "\n";
    script += "FILEOS " + Hex(fixed.FileOS) + "\nFILETYPE " + Hex(fixed.FileType) + "\n";
    script += "FILESUBTYPE " + Hex(fixed.FileSubtype) + "\n";
    script += "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"" + TableName(spec) + "\"\n    BEGIN\n";
    for (const auto& [key, value] : spec.Strings)
        script += "      VALUE " + ScriptString(key) + ", " + ScriptString(value) + "\n";
    script += "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\"";
    for (const auto& [language, codePage] : TranslationsOf(spec))
        script += ", " + Hex(language) + ", " + Hex(codePage);
    script += "\n  END\nEND\n";
    return script;
}

}  // namespace orvella
