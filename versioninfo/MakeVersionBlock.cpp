// orvella_make_version_block: run by the build. Writes the program's version
// resource three ways into OUTDIR: OrvellaVersionBlock.cpp (the bytes, placed
// in the version section of every executable that links it),
// OrvellaVersionBlock.bin (the bare bytes) and orvella.rc (the resource script
// for a Windows resource compiler).
//
//   orvella_make_version_block OUTDIR [--file-version=1.5.0.16] [--product-version=…]
//       [--language=0x0409] [--code-page=0x04E4] [--file-flags-mask=0x3F] [--file-os=0x4]
//       [--file-type=1] [--file-subtype=0] [--string=Key=Value]…

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Exceptions.h"
#include "versioninfo/VersionBlockWriter.h"
#include "versioninfo/VersionSection.h"

using namespace orvella;

namespace {

// With base 0, strtoul reads "0x0409" as hex, "1033" as decimal and a leading 0 as octal. Trailing
// characters or a value above 32 bits make it fail without touching value.
bool ParseNumber(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Handles one --name=value argument; the name runs from after the dashes to the first '='. A
// number for a name overwrites an earlier one, while each --string adds a pair, duplicates
// included. Unknown names and values that do not parse give false.
bool ParseOption(const std::string& arg, TVersionBlockSpec& spec) {
    const size_t equals = arg.find('=');
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return false;
    const std::string name = arg.substr(2, equals - 2);
    const std::string value = arg.substr(equals + 1);
    TFixedFileInfo& fixed = spec.Fixed;
    uint32_t number = 0;
    if (name == "string") {
        // The value is split at its own first '=', so "--string=Comments=a=b" gives key "Comments"
        // and value "a=b". An empty key is refused.
        const size_t split = value.find('=');
        if (split == 0 || split == std::string::npos) return false;
        spec.Strings.emplace_back(value.substr(0, split), value.substr(split + 1));
        return true;
    }
    if (name == "file-version") return ParseFourPartVersion(value, fixed.FileVersionMS, fixed.FileVersionLS);
    if (name == "product-version") return ParseFourPartVersion(value, fixed.ProductVersionMS, fixed.ProductVersionLS);
    if (!ParseNumber(value, number)) return false;
    if (name == "language" || name == "code-page") {
        // Language and code page are 16-bit fields, both in the spec and in the table name.
        if (number > 0xFFFF) return false;
        (name == "language" ? spec.Language : spec.CodePage) = static_cast<uint16_t>(number);
    } else if (name == "file-flags-mask") {
        fixed.FileFlagsMask = number;
    } else if (name == "file-os") {
        fixed.FileOS = number;
    } else if (name == "file-type") {
        fixed.FileType = number;
    } else if (name == "file-subtype") {
        fixed.FileSubtype = number;
    } else {
        return false;
    }
    return true;
}

std::string SourceFile(const std::vector<uint8_t>& block) {
    std::string source =
        "// Made by orvella_make_version_block from the project's version; rebuilt with it.\n"
        "// The program's version resource, in a section of its own where the version\n"
        "// reader finds it in the executable file.\n";
    // The attributes put the array into the section the ELF reader looks for and keep the linker
    // from dropping it though nothing refers to it. They also align it to four bytes, like the
    // nodes inside.
    source += "[[gnu::section(\"" + std::string(kVersionSectionName) + "\"), ";
    source += "gnu::used, gnu::retain, gnu::aligned(4)]]\n";
    source += "extern const unsigned char kOrvellaVersionBlock[" + std::to_string(block.size()) + "] = {";
    for (size_t i = 0; i < block.size(); ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", block[i]);
        // Commas separate the bytes, and every twelfth byte starts a new indented line. Three
        // bytes give one line: 0x01, 0x02, 0x03.
        source += std::string(i == 0 ? "" : ",") + (i % 12 == 0 ? "\n    " : " ") + byte;
    }
    return source + "\n};\n";
}

bool WriteFile(const std::string& path, const std::string& content) {
    // Binary mode keeps line ends as written. The stream is closed before its state is tested, so
    // a failed flush also counts as a failure.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) std::fprintf(stderr, "orvella_make_version_block: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvella_make_version_block OUTDIR [--option=value]...\n");
        return 2;
    }
    TVersionBlockSpec spec;
    // Options start at the third argument. The first bad one ends the program with status 2 before
    // anything is written.
    for (int i = 2; i < argc; ++i) {
        if (!ParseOption(argv[i], spec)) {
            std::fprintf(stderr, "orvella_make_version_block: bad argument '%s'\n", argv[i]);
            return 2;
        }
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::vector<uint8_t> block;
    try {
        block = BuildVersionBlock(spec);
    } catch (const Exception& e) {
        std::fprintf(stderr, "orvella_make_version_block: %s\n", e.what());
        return 1;
    }
    // The && stops at the first file that cannot be written and leaves the later ones untouched;
    // any failure gives status 1.
    const bool written = WriteFile(folder + "OrvellaVersionBlock.cpp", SourceFile(block)) &&
                         WriteFile(folder + "OrvellaVersionBlock.bin", std::string(block.begin(), block.end())) &&
                         WriteFile(folder + "orvella.rc", BuildVersionScript(spec));
    return written ? 0 : 1;
}
