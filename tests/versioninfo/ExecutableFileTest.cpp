/*
 * Tests the finders that pull the version block out of ELF and PE files, and checks the block
 * writer against the mingw-w64 resource compiler. MakeElf builds a minimal ELF file of either
 * class and byte order around a chosen section, and Put and GetU32 write and read integers for the
 * damage cases. ExpectEveryCutIsHarmless feeds a finder every truncation of a file and accepts
 * either nothing or a prefix of the real block. The damage tables then overwrite single header
 * fields. ResourceCompilerTest finds windres and ld on PATH and skips when they are absent, so
 * that compiled scripts can be compared byte for byte with what BuildVersionBlock and
 * BuildVersionScript produce.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/Stream.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "versioninfo/ElfVersionSection.h"
#include "versioninfo/PeVersionResource.h"
#include "versioninfo/VersionBlockWriter.h"
#include "versioninfo/VersionResource.h"

using namespace orvella;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<uint8_t>;

const std::string kData = std::string(ORVELLA_TEST_DATA) + "/versioninfo/";

// A file the test needs: one that is missing fails the test, not only the comparison.
TBytes ReadBytes(const std::string& path) {
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    return test::ReadBytes(path);
}

// The finders work on any stream; a stream over exactly these bytes lets a
// sanitizer catch a read past them.
std::optional<TBytes> FindInElf(const TBytes& bytes) {
    TUserMemoryStream stream(bytes.data(), bytes.size());
    return FindElfVersionSection(stream);
}

std::optional<TBytes> FindInPe(const TBytes& bytes) {
    TUserMemoryStream stream(bytes.data(), bytes.size());
    return FindPeVersionResource(stream);
}

std::string StringOf(const TBytes& block, const std::string& key) {
    return QueryVersionString(ParseVersionResource(TByteView(block.data(), block.size())), key);
}

// Writes the low size bytes of value, least significant first, mirrored when big-endian, and grows
// the vector if needed. For example 0x0102 with size 2 gives 02 01 little-endian and 01 02
// big-endian.
void Put(TBytes& bytes, size_t at, uint64_t value, size_t size, bool bigEndian) {
    if (bytes.size() < at + size) bytes.resize(at + size);
    for (size_t i = 0; i < size; ++i)
        bytes[at + (bigEndian ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const TBytes& bytes, size_t at) {
    uint32_t value = 0;
    // Reads four little-endian bytes, starting from the highest address; bytes.at throws rather
    // than read past the end. For example 78 56 34 12 gives 0x12345678.
    for (size_t i = 4; i-- > 0;) value = value << 8 | bytes.at(at + i);
    return value;
}

struct TElfShape {
    // True gives the 64-bit ELF class, false the 32-bit class.
    bool Wide = true;
    bool BigEndian = false;
    std::string SectionName = ".orvella_version";
    // The damage test uses 8, the ELF type for a section that takes no space in the file.
    uint32_t SectionType = 1;  // bytes in the file
};

// A minimal ELF file as the ELF standard lays it out: header, section names,
// the payload, then the section table (empty, names, payload).
TBytes MakeElf(const TElfShape& shape, const TBytes& payload) {
    const bool w = shape.Wide, big = shape.BigEndian;
    // Sizes from the ELF standard: header 64 or 52 bytes, section entry 64 or 40, address field 8
    // or 4.
    const size_t headerSize = w ? 64 : 52, entrySize = w ? 64 : 40, addressSize = w ? 8 : 4;
    // Name offsets follow from this layout: empty name at 0, ".shstrtab" at 1 and the section name
    // at 11, the values used in sections below.
    const std::string names = std::string("\0.shstrtab\0", 11) + shape.SectionName + '\0';
    TBytes elf(headerSize, 0);
    elf.insert(elf.end(), names.begin(), names.end());
    // The payload starts on a 4-byte boundary, so a size of 93 rounds up to 96.
    const size_t payloadAt = (elf.size() + 3) / 4 * 4;
    elf.resize(payloadAt);
    elf.insert(elf.end(), payload.begin(), payload.end());
    const size_t tableAt = (elf.size() + 7) / 8 * 8;
    // Room for three zero-filled entries, so entry 0 stays the all-zero null section.
    elf.resize(tableAt + 3 * entrySize);

    // e_ident bytes: class 2 or 1, data encoding 2 (big) or 1 (little), version 1.
    elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[4] = w ? 2 : 1, elf[5] = big ? 2 : 1, elf[6] = 1;
    Put(elf, 16, 2, 2, big);                              // e_type: executable
    Put(elf, 20, 1, 4, big);                              // e_version
    Put(elf, w ? 40 : 32, tableAt, addressSize, big);     // e_shoff
    Put(elf, w ? 52 : 40, headerSize, 2, big);            // e_ehsize
    Put(elf, w ? 58 : 46, entrySize, 2, big);             // e_shentsize
    Put(elf, w ? 60 : 48, 3, 2, big);                     // e_shnum
    // Entry 1 holds the section names.
    Put(elf, w ? 62 : 50, 1, 2, big);                     // e_shstrndx
    const struct {
        uint32_t name, type;
        uint64_t offset, size;
    } sections[] = {{0, 0, 0, 0}, {1, 3, headerSize, names.size()}, {11, shape.SectionType, payloadAt, payload.size()}};
    for (size_t i = 0; i < 3; ++i) {
        const size_t at = tableAt + i * entrySize;
        Put(elf, at, sections[i].name, 4, big);
        Put(elf, at + 4, sections[i].type, 4, big);
        // Offset and size sit at 24 and 32 in a 64-bit entry, at 16 and 20 in a 32-bit entry.
        Put(elf, at + (w ? 24 : 16), sections[i].offset, addressSize, big);
        Put(elf, at + (w ? 32 : 20), sections[i].size, addressSize, big);
    }
    return elf;
}

// A small real block with one string, so a finder's result can be checked by content.
TBytes SampleBlock() {
    TVersionBlockSpec spec;
    spec.Strings = {{"FileVersion", "9.8.7.6"}};
    return BuildVersionBlock(spec);
}

// A truncated copy must give nothing or a prefix of the real answer.
template <typename Finder>
void ExpectEveryCutIsHarmless(const TBytes& file, const TBytes& block, Finder find) {
    // Covers every length from empty up to one byte short of the whole file.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        const TBytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::optional<TBytes> found = find(part);
        if (!found) continue;
        // ASSERT stops at the first oversize result, before std::equal would run past the end of
        // block.
        ASSERT_LE(found->size(), block.size()) << cut;
        EXPECT_TRUE(std::equal(found->begin(), found->end(), block.begin())) << cut;
    }
}

}  // namespace

TEST(ElfVersionSection, OurExecutableCarriesTheBlockTheBuildMade) {
    TFileStream file(ORVELLA_CLI_PATH, TFileMode::fmOpenRead);
    ASSERT_TRUE(LooksLikeElf(file));
    const std::optional<TBytes> block = FindElfVersionSection(file);
    ASSERT_TRUE(block.has_value());
    // The section must hold exactly the block file the build wrote.
    EXPECT_EQ(*block, ReadBytes(ORVELLA_VERSION_BLOCK_BIN));
    EXPECT_EQ(StringOf(*block, "FileVersion"), ORVELLA_PROJECT_VERSION);
}

TEST(ElfVersionSection, FoundInBothClassesAndByteOrders) {
    const TBytes block = SampleBlock();
    for (const bool wide : {false, true}) {
        for (const bool big : {false, true}) {
            // Only class and byte order are set; name and type keep their defaults.
            const TBytes elf = MakeElf({wide, big}, block);
            const std::optional<TBytes> found = FindInElf(elf);
            ASSERT_TRUE(found.has_value()) << wide << big;
            EXPECT_EQ(*found, block) << wide << big;
        }
    }
}

TEST(ElfVersionSection, OnlyASectionWithThatExactNameAndWithBytesCounts) {
    const TBytes block = SampleBlock();
    // A longer name, a shorter name, and the right name with type 8 must all be missed.
    EXPECT_FALSE(FindInElf(MakeElf({true, false, ".orvella_versions"}, block)).has_value());
    EXPECT_FALSE(FindInElf(MakeElf({true, false, ".orvella_versio"}, block)).has_value());
    EXPECT_FALSE(FindInElf(MakeElf({true, false, ".orvella_version", 8}, block)).has_value());
    // An ordinary system binary has no such section.
    EXPECT_FALSE(FindInElf(ReadBytes("/bin/true")).has_value());
}

TEST(ElfVersionSection, DamagedTablesGiveNothingOrThePartThatIsThere) {
    const TBytes block = SampleBlock();
    for (const bool wide : {false, true}) {
        const TBytes elf = MakeElf({wide, false}, block);
        ExpectEveryCutIsHarmless(elf, block, FindInElf);

        const size_t shoffAt = wide ? 40 : 32, addressSize = wide ? 8 : 4;
        // Only the low 32 bits of e_shoff are read, enough for a file this small.
        const size_t tableAt = wide ? GetU32(elf, 40) : GetU32(elf, 32);
        // The payload section is entry 2 of the table.
        const size_t versionEntry = tableAt + 2 * (wide ? 64 : 40);
        // Each case overwrites one field little-endian. Damage to where the payload lies still
        // yields something, clipped to the file; damage to the tables or to the name yields
        // nothing.
        const struct {
            const char* name;
            size_t at, size;
            uint64_t value;
            bool found;
        } cases[] = {
            {"table offset past the end", shoffAt, addressSize, wide ? ~0ull : 0xFFFFFFFFu, false},
            {"name table index outside", wide ? 62u : 50u, 2, 3, false},
            {"entry size too small", wide ? 58u : 46u, 2, 8, false},
            {"no sections", wide ? 60u : 48u, 2, 0, false},
            {"section offset past the end", versionEntry + (wide ? 24 : 16), addressSize, 0xFFFFFFF0u, true},
            {"section size beyond the file", versionEntry + (wide ? 32 : 20), addressSize, 0xFFFFFFFFu, true},
            {"name offset past the names", versionEntry, 4, 0xFFFFFFFFu, false},
        };
        for (const auto& c : cases) {
            TBytes damaged = elf;
            // Little-endian, matching the file built with big set to false.
            Put(damaged, c.at, c.value, c.size, false);
            const std::optional<TBytes> found = FindInElf(damaged);
            ASSERT_EQ(found.has_value(), c.found) << c.name << " " << wide;
            if (!found) continue;
            // What is there is read; nothing past the file's end.
            EXPECT_LE(found->size(), damaged.size()) << c.name;
            if (!found->empty()) {
                EXPECT_TRUE(std::equal(block.begin(), block.end(), found->begin())) << c.name;
            }
        }
    }
}

TEST(PeVersionResource, ReadFromThirtyTwoAndSixtyFourBitFiles) {
    for (const char* name : {"full32.exe", "full64.exe"}) {
        const TBytes pe = ReadBytes(kData + name);
        // The stream covers exactly these bytes, as in FindInPe.
        TUserMemoryStream stream(pe.data(), pe.size());
        ASSERT_TRUE(LooksLikePe(stream)) << name;
        const std::optional<TBytes> block = FindInPe(pe);
        ASSERT_TRUE(block.has_value()) << name;
        EXPECT_EQ(StringOf(*block, "FileVersion"), "2.7.1.1234") << name;
        // Faults counts the problems met while parsing; a well-formed fixture has none.
        EXPECT_EQ(ParseVersionResource(TByteView(block->data(), block->size())).Faults, 0) << name;
    }
    // Both builds carry the identical block.
    EXPECT_EQ(FindInPe(ReadBytes(kData + "full32.exe")), FindInPe(ReadBytes(kData + "full64.exe")));
}

TEST(PeVersionResource, AFileWithoutResourcesHasNone) {
    EXPECT_FALSE(FindInPe(ReadBytes(kData + "noresource.exe")).has_value());
    // The resource script is text, not PE, so nothing is found.
    EXPECT_FALSE(FindInPe(ReadBytes(kData + "full.rc")).has_value());
}

TEST(PeVersionResource, DamagedHeadersGiveNothingOrThePartThatIsThere) {
    const TBytes pe = ReadBytes(kData + "full64.exe");
    // The whole file's block is the reference that every damaged result is compared to.
    const TBytes block = *FindInPe(pe);
    ExpectEveryCutIsHarmless(pe, block, FindInPe);

    // The resource section's header, found by its name in the section table.
    const std::string name = ".rsrc";
    // The first ".rsrc" is taken as the section header; in the 40-byte header the raw size sits at
    // 16 and the raw-data pointer at 20.
    const auto rsrc = static_cast<size_t>(std::search(pe.begin(), pe.end(), name.begin(), name.end()) - pe.begin());
    const size_t rawPointer = GetU32(pe, rsrc + 20);
    // At the directory start, offset 12 holds the two 16-bit entry counts, so 0xFFFFFFFF makes
    // both 65535. The first entry's offset field is at 16 + 4; with the high bit set and offset 0,
    // 0x80000000 points back at the directory itself.
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"new header far away", 0x3C, 0xFFFFFFF0u},
        {"section raw data past the end", rsrc + 20, 0xFFFFFF00u},
        {"section raw size huge", rsrc + 16, 0xFFFFFFFFu},
        {"type directory with 65535 entries", rawPointer + 12, 0xFFFFFFFFu},
        {"type entry points to itself", rawPointer + 16 + 4, 0x80000000u},
        {"type entry far outside", rawPointer + 16 + 4, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        TBytes damaged = pe;
        Put(damaged, c.at, c.value, 4, false);
        const std::optional<TBytes> found = FindInPe(damaged);
        // Only a non-empty result is checked: it must be a prefix of the real block.
        if (found && !found->empty()) {
            EXPECT_TRUE(std::equal(found->begin(), found->end(), block.begin())) << c.name;
        }
    }
}

// The resource compiler of the mingw-w64 tools, to hold our own bytes against.
class ResourceCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // cpp is required as well, because windres is called with --preprocessor=cpp.
        windres_ = FindTool("x86_64-w64-mingw32-windres");
        ld_ = FindTool("x86_64-w64-mingw32-ld");
        if (windres_.empty() || ld_.empty() || FindTool("cpp").empty())
            GTEST_SKIP() << "the mingw-w64 binutils (binutils-mingw-w64-x86-64) are not installed";
        folder_ = test::FreshTestFolder("orvella_windres");
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    static std::string FindTool(const std::string& name) {
        const char* path = std::getenv("PATH");
        const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
        // Walks the colon-separated folders, the last one included; empty entries are skipped by
        // colon > start, so "/a::/b" tries "/a" and "/b".
        for (size_t start = 0; start <= folders.size();) {
            const size_t colon = std::min(folders.find(':', start), folders.size());
            const fs::path candidate = fs::path(folders.substr(start, colon - start)) / name;
            if (colon > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = colon + 1;
        }
        return "";
    }

    // Compiles the script and links it into a PE file; answers the version resource found in it.
    TBytes Compile(const std::string& scriptFile) {
        const std::string object = (folder_ / "v.o").string(), exe = (folder_ / "v.exe").string();
        const auto compiled =
            test::RunProgram({windres_, "--preprocessor=cpp", scriptFile, "-O", "coff", "-o", object});
        EXPECT_EQ(compiled.ExitStatus, 0) << compiled.Stderr;
        // --no-insert-timestamp keeps the output free of a time stamp; the resource object is
        // linked alone, with entry 0.
        const auto linked = test::RunProgram({ld_, "--no-insert-timestamp", "--entry=0", "-o", exe, object});
        EXPECT_EQ(linked.ExitStatus, 0) << linked.Stderr;
        const std::optional<TBytes> block = FindInPe(ReadBytes(exe));
        EXPECT_TRUE(block.has_value());
        // Returns an empty block on failure, so the comparison fails instead of throwing.
        return block.value_or(TBytes{});
    }

    TBytes CompileScript(const std::string& script) {
        const std::string scriptFile = (folder_ / "v.rc").string();
        test::WriteAll(scriptFile, script);
        return Compile(scriptFile);
    }

    std::string windres_, ld_;
    fs::path folder_;
};

TEST_F(ResourceCompilerTest, OurVersionBlockIsWhatTheCompilerMakesOfOurScript) {
    // The script the build used must compile to the very block file the build wrote.
    EXPECT_EQ(Compile(ORVELLA_VERSION_SCRIPT), ReadBytes(ORVELLA_VERSION_BLOCK_BIN));
}

// The Windows build compiles the script that CMake writes; it must say what
// our writer's script says, so that both systems carry the same block.
TEST(VersionScript, TheBuildsScriptIsTheWritersScript) {
    const TBytes fromCMake = ReadBytes(ORVELLA_CMAKE_VERSION_SCRIPT);
    EXPECT_FALSE(fromCMake.empty());
    EXPECT_EQ(fromCMake, ReadBytes(ORVELLA_VERSION_SCRIPT));
}

TEST_F(ResourceCompilerTest, TheWriterLaysOutEveryKindOfValueAsTheCompilerDoes) {
    TVersionBlockSpec spec;
    // The high word 0xFFFF puts the largest 16-bit value into one version part.
    spec.Fixed.FileVersionMS = 0xFFFF0001;
    spec.Fixed.FileVersionLS = 0x00020003;
    spec.Fixed.ProductVersionMS = 0x00040005;
    spec.Fixed.FileFlagsMask = 0x3F;
    spec.Fixed.FileFlags = 0x21;
    spec.Fixed.FileOS = 0x40004;
    spec.Fixed.FileType = 3;
    spec.Fixed.FileSubtype = 7;
    spec.Language = 0x0407;
    spec.CodePage = 0x04B0;
    // Three translations, the first matching Language and CodePage.
    spec.Translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}, {0x040C, 0x04E4}};
    // The strings cover an empty value, a one-letter key, multibyte UTF-8 up to a four-byte
    // character, quotes and backslashes that the script must escape, and a key with spaces.
    spec.Strings = {{"Comments", ""},
                    {"X", "y"},
                    {"FileDescription", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xB7"},
                    {"Quoted", "say \"hi\" C:\\path\\"},
                    {"A key with spaces", "0123456789012345678901234567890123456789"}};
    // Script, then compiler, must give byte for byte what the writer lays out directly.
    EXPECT_EQ(CompileScript(BuildVersionScript(spec)), BuildVersionBlock(spec));
}

TEST_F(ResourceCompilerTest, TheCommittedFixturesAreWhatTheirScriptMakes) {
    // The committed executable must carry exactly what its script compiles to.
    EXPECT_EQ(Compile(kData + "full.rc"), *FindInPe(ReadBytes(kData + "full64.exe")));
}
