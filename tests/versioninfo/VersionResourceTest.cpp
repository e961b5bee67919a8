/*
 * Builds version blocks with BuildVersionBlock, parses them back with ParseVersionResource, and
 * checks QueryVersionString, QueryValue and ReadFixedFileInfo on blocks that are intact, cut short
 * or corrupted. It also covers flag masking, file-kind names, version-number parsing and the
 * writer's size limit. The helpers find a node by searching for its key's UTF-16 bytes and patch
 * 16-bit little-endian fields in place. That lets a test damage one node while the rest stays as
 * written. Each test builds its own block, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Exceptions.h"
#include "versioninfo/FixedFileInfo.h"
#include "versioninfo/VersionBlockWriter.h"
#include "versioninfo/VersionResource.h"

using namespace orvella;

namespace {

// Most tests use this spec. It sets no Translations, yet the tests below find both strings through
// QueryVersionString and the 040904E4 path, so the writer must then emit that table and a
// translation pointing at it.
TVersionBlockSpec TwoStringSpec() {
    TVersionBlockSpec spec;
    // FileVersionMS 0x00010005 and FileVersionLS 0x00000010 are 1.5 and 0.16, the same numbers as
    // the FileVersion string, as ParsesVersionNumbers confirms.
    spec.Fixed.FileVersionMS = 0x00010005;
    spec.Fixed.FileVersionLS = 0x00000010;
    spec.Fixed.FileFlagsMask = 0x3F;
    spec.Fixed.FileType = 1;
    spec.Strings = {{"FileVersion", "1.5.0.16"}, {"ProductName", "Orvella \xE2\x82\xAC"}};
    return spec;
}

TVersionResource Parse(const std::vector<uint8_t>& bytes) {
    return ParseVersionResource(TByteView(bytes.data(), bytes.size()));
}

// at() throws on an offset past the end, so a wrong position fails the test instead of writing
// outside the vector.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes.at(at) = static_cast<uint8_t>(value);
    bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

// Where the node with this UTF-16 key starts in a block.
size_t NodeOffset(const std::vector<uint8_t>& bytes, const std::string& key) {
    std::vector<uint8_t> pattern;
    // Each ASCII character followed by a zero byte is its UTF-16LE form, so "Translation" becomes
    // a 22-byte pattern.
    for (char c : key) pattern.insert(pattern.end(), {static_cast<uint8_t>(c), 0});
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    EXPECT_NE(found, bytes.end()) << key;
    // A node begins with three 16-bit fields: length, value length and type. Its key follows, 6
    // bytes after the node's start. The first match anywhere in the block is taken.
    return static_cast<size_t>(found - bytes.begin()) - 6;
}

size_t NodeEnd(const std::vector<uint8_t>& bytes, const std::string& key) {
    const size_t start = NodeOffset(bytes, key);
    // The end is the start plus the node's own length field. For example, a node at 100 with
    // length 0x0030 ends at 148; any padding after it is not counted.
    return start + (bytes.at(start) | bytes.at(start + 1) << 8);
}

}  // namespace

// Everything the spec put in must come back with no fault recorded, and a key the spec lacks
// yields an empty string rather than an error.
TEST(VersionResource, ReadsWhatTheWriterWrote) {
    const std::vector<uint8_t> block = BuildVersionBlock(TwoStringSpec());
    const TVersionResource resource = Parse(block);
    ASSERT_TRUE(resource.HasRoot);
    EXPECT_EQ(resource.Faults, 0);
    EXPECT_EQ(resource.Root.Key, "VS_VERSION_INFO");
    EXPECT_EQ(QueryVersionString(resource, "FileVersion"), "1.5.0.16");
    EXPECT_EQ(QueryVersionString(resource, "ProductName"), "Orvella \xE2\x82\xAC");
    EXPECT_EQ(QueryVersionString(resource, "Comments"), "");

    const auto fixed = ReadFixedFileInfo(resource);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->FileVersionMS, 0x00010005u);
    EXPECT_EQ(fixed->FileVersionLS, 0x00000010u);
    EXPECT_EQ(fixed->FileFlagsMask, 0x3Fu);
    EXPECT_EQ(DescribeFileKind(*fixed), "Application");
}

// Both the string name and every path segment match regardless of case, and the path "\\" names
// the root node itself.
TEST(VersionResource, PathsAndKeysIgnoreCase) {
    const TVersionResource resource = Parse(BuildVersionBlock(TwoStringSpec()));
    EXPECT_EQ(QueryVersionString(resource, "fileVERSION"), "1.5.0.16");
    const TVersionNode* node = QueryValue(resource, "\\stringfileinfo\\040904e4\\FILEVERSION");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Text, "1.5.0.16");
    EXPECT_EQ(QueryValue(resource, "\\"), &resource.Root);
    EXPECT_EQ(QueryValue(resource, "\\StringFileInfo\\040904E4\\Missing"), nullptr);
}

// QueryVersionString looks only in the table named by the first translation pair. Here 0407/04E4
// names 040704E4, which does not exist, so the string is empty even though the explicit 040904E4
// path still reaches it.
TEST(VersionResource, OnlyTheFirstTranslationCounts) {
    TVersionBlockSpec spec = TwoStringSpec();
    spec.Translations = {{0x0407, 0x04E4}, {0x0409, 0x04E4}};  // the only table is the second's
    const TVersionResource resource = Parse(BuildVersionBlock(spec));
    EXPECT_NE(QueryValue(resource, "\\StringFileInfo\\040904E4\\FileVersion"), nullptr);
    EXPECT_EQ(QueryVersionString(resource, "FileVersion"), "");
}

TEST(VersionResource, WithoutAUsableTranslationTableEveryStringIsEmpty) {
    std::vector<uint8_t> block = BuildVersionBlock(TwoStringSpec());
    std::vector<uint8_t> renamed = block;
    const size_t var = NodeOffset(renamed, "Translation");
    // Changing one key byte keeps every length intact, so the block still parses; only the lookup
    // of the translation by its name fails.
    renamed[var + 6] = 'X';  // "Xranslation"
    EXPECT_EQ(QueryVersionString(Parse(renamed), "FileVersion"), "");

    // One language/codepage entry takes 4 bytes, so a value length of 2 names no usable entry and
    // the lookup must give up.
    PutU16(block, var + 2, 2);  // a table of half an entry
    EXPECT_EQ(QueryVersionString(Parse(block), "FileVersion"), "");
}

// Every prefix length from 0 to size-1 is parsed. Each copy is shorter than the whole block, so
// the root is always cut.
TEST(VersionResource, ACutBlockKeepsEveryStringThatLiesBeforeTheCut) {
    const std::vector<uint8_t> block = BuildVersionBlock(TwoStringSpec());
    const size_t productEnd = NodeEnd(block, "ProductName");
    const size_t versionEnd = NodeEnd(block, "FileVersion");
    for (size_t cut = 0; cut < block.size(); ++cut) {
        // A copy of exactly the cut length, so that a read past it would be caught by sanitizers.
        const std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        const TVersionResource resource = Parse(part);
        // A root is recorded once its 6-byte header is complete, even if everything it holds is
        // cut off.
        EXPECT_EQ(resource.HasRoot, cut >= 6) << cut;
        if (cut == 0) continue;
        EXPECT_TRUE(resource.Has(vfNodeCut) || resource.Has(vfBadNode)) << cut;
        // The fixed part starts after the 6-byte header and the key "VS_VERSION_INFO" with its
        // terminator (32 bytes). Together that is 38, padded to 40, so the part is whole only from
        // 40 plus its size.
        EXPECT_EQ(ReadFixedFileInfo(resource).has_value(), cut >= 40 + kFixedFileInfoSize) << cut;
        // The translation table lies at the end, so no string survives its loss.
        EXPECT_EQ(QueryVersionString(resource, "FileVersion"), "") << cut;
        const TVersionNode* version = QueryValue(resource, "\\StringFileInfo\\040904E4\\FileVersion");
        // A string node that ends before the cut must come back whole; a partly cut ProductName
        // may appear, but only as a prefix of the full text.
        if (cut >= versionEnd) {
            ASSERT_NE(version, nullptr) << cut;
            EXPECT_EQ(version->Text, "1.5.0.16") << cut;
        }
        const TVersionNode* product = QueryValue(resource, "\\StringFileInfo\\040904E4\\ProductName");
        if (product != nullptr && cut < productEnd) {
            EXPECT_TRUE(std::string("Orvella \xE2\x82\xAC").starts_with(product->Text)) << cut;
        }
    }
}

// Each case overwrites one node's length field. A length too long is noted as vfNodeCut, yet the
// strings inside are still found. A length below the 6-byte header, or one ending inside the key,
// makes the node bad and loses it. The zero-length FileVersion also loses ProductName, which
// follows it in the same table.
TEST(VersionResource, BrokenLengthsAreNotedAndReadingStopsInsideTheBlock) {
    const std::vector<uint8_t> good = BuildVersionBlock(TwoStringSpec());
    const size_t table = NodeOffset(good, "040904E4");
    const size_t version = NodeOffset(good, "FileVersion");
    const size_t product = NodeOffset(good, "ProductName");
    const struct {
        const char* name;
        size_t at;
        uint16_t length;
        TVersionFault fault;
        bool versionKept;
        bool productKept;
    } cases[] = {
        {"root longer than the bytes", 0, 0xFFFF, vfNodeCut, true, true},
        {"table longer than its parent", table, 0xFFFF, vfNodeCut, true, true},
        {"string shorter than its header", product, 4, vfBadNode, true, false},
        {"string of length zero", version, 0, vfBadNode, false, false},
        {"key without its end", product, 10, vfBadNode, true, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> block = good;
        // In the case of length 10, that is the 6-byte header plus two UTF-16 units of
        // "ProductName", with no terminator inside the node.
        PutU16(block, c.at, c.length);
        const TVersionResource resource = Parse(block);
        EXPECT_TRUE(resource.Has(c.fault)) << c.name;
        EXPECT_EQ(QueryValue(resource, "\\StringFileInfo\\040904E4\\FileVersion") != nullptr, c.versionKept) << c.name;
        const TVersionNode* productNode = QueryValue(resource, "\\StringFileInfo\\040904E4\\ProductName");
        EXPECT_EQ(productNode != nullptr && productNode->Text == "Orvella \xE2\x82\xAC", c.productKept) << c.name;
    }
}

TEST(VersionResource, NestingBeyondAnyRealBlockIsCutOff) {
    // Each node's only child is the next node, sixteen levels deep; a node
    // is its header, the key "k" and two bytes of padding.
    std::vector<uint8_t> block;
    const int depth = 16;
    for (int level = 0; level < depth; ++level) {
        // Lengths run 192, 180 and so on down to 12. Each node spans itself and every deeper node,
        // so the lengths are consistent and only the depth can stop the parser.
        const size_t length = static_cast<size_t>(depth - level) * 12;
        block.insert(block.end(), {static_cast<uint8_t>(length), 0, 0, 0, 1, 0, 'k', 0, 0, 0, 0, 0});
    }
    const TVersionResource resource = Parse(block);
    EXPECT_TRUE(resource.Has(vfTooDeep));
    int levels = 1;
    // Counts the root plus each first child down the chain; fewer than 16 means the parser stopped
    // descending.
    for (const TVersionNode* node = &resource.Root; !node->Children.empty(); node = &node->Children[0]) ++levels;
    EXPECT_LT(levels, depth);
}

// A flag is set only when it is present in both FileFlags and FileFlagsMask. For example, flags
// 0x20 with mask 0x1F give false because the mask lacks 0x20.
TEST(FixedFileInfo, AFlagCountsOnlyWhenTheMaskHasItToo) {
    const struct {
        uint32_t flags, mask, flag;
        bool set;
    } cases[] = {{0x01, 0x00, 0x01, false}, {0x01, 0x3F, 0x01, true}, {0x20, 0x1F, 0x20, false},
                 {0x3F, 0x3F, 0x08, true},  {0x00, 0x3F, 0x02, false}};
    for (const auto& c : cases) {
        TFixedFileInfo info;
        info.FileFlags = c.flags;
        info.FileFlagsMask = c.mask;
        EXPECT_EQ(FixedFlagSet(info, c.flag), c.set) << c.flags << "/" << c.mask << " " << c.flag;
    }
}

// A wrong signature, and a root value length 4 bytes short of the fixed structure, must each leave
// ReadFixedFileInfo empty.
TEST(FixedFileInfo, AMissingSignatureOrAShortValueMeansNoFixedPart) {
    TVersionBlockSpec spec = TwoStringSpec();
    spec.Fixed.Signature = 0x12345678;
    EXPECT_FALSE(ReadFixedFileInfo(Parse(BuildVersionBlock(spec))).has_value());

    std::vector<uint8_t> block = BuildVersionBlock(TwoStringSpec());
    PutU16(block, 2, kFixedFileInfoSize - 4);
    EXPECT_FALSE(ReadFixedFileInfo(Parse(block)).has_value());
}

// Type 5 prints its subtype as eight uppercase hex digits. Type 1 ignores the subtype. Unlisted
// driver and font subtypes, and types 6 and 8, give an empty text.
TEST(FixedFileInfo, DescribeFileKindByTypeAndSubtype) {
    const struct {
        uint32_t type, subtype;
        const char* text;
    } cases[] = {
        {0, 7, "Unknown"},          {1, 0, "Application"},
        {1, 99, "Application"},     {2, 0, "DLL"},
        {3, 0, "Unknown Driver"},   {3, 4, "Display Driver"},
        {3, 8, "InstallableDriver"}, {3, 10, "Communications Driver"},
        {3, 11, ""},                {4, 0, "Unknown Font"},
        {4, 3, "Truetype Font"},    {4, 4, ""},
        {5, 0x2A, "Virtual Defice Identifier = 0000002A"},
        {5, 0xABCDEF01, "Virtual Defice Identifier = ABCDEF01"},
        {6, 0, ""},                 {7, 0, "Static-link Library"},
        {8, 0, ""},
    };
    for (const auto& c : cases) {
        TFixedFileInfo info;
        info.FileType = c.type;
        info.FileSubtype = c.subtype;
        EXPECT_EQ(DescribeFileKind(info), c.text) << c.type << "/" << c.subtype;
    }
}

// A valid text has up to four dot-separated parts, each 0 to 65535, packed two per word with the
// first part in the high half. Missing trailing parts are zero. For example, "65535.0.1.2" gives
// 0xFFFF0000 and 0x00010002. An empty part, a fifth part, a part over 65535 or a non-digit makes
// the text invalid.
TEST(VersionBlockWriter, ParsesVersionNumbers) {
    const struct {
        const char* text;
        bool valid;
        uint32_t ms, ls;
    } cases[] = {
        {"1.5.0.16", true, 0x00010005, 0x00000010}, {"65535.0.1.2", true, 0xFFFF0000, 0x00010002},
        {"3", true, 0x00030000, 0},                  {"1.2", true, 0x00010002, 0},
        {"1.5.0.16.2", false, 0, 0},                 {"65536.0.0.0", false, 0, 0},
        {"1..2", false, 0, 0},                       {"1.2.", false, 0, 0},
        {"", false, 0, 0},                           {"v1", false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t ms = 0, ls = 0;
        EXPECT_EQ(ParseFourPartVersion(c.text, ms, ls), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(ms, c.ms) << c.text;
        EXPECT_EQ(ls, c.ls) << c.text;
    }
}

TEST(VersionBlockWriter, RefusesABlockBeyondSixteenBitLengths) {
    TVersionBlockSpec spec = TwoStringSpec();
    // 40000 characters take 80000 bytes as UTF-16, more than a 16-bit length field can hold, so
    // the writer must throw.
    spec.Strings.emplace_back("Comments", std::string(40000, 'x'));
    EXPECT_THROW(BuildVersionBlock(spec), Exception);
}
