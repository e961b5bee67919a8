/*
 * Tests MIME type detection and type descriptions against a private MIME folder in the
 * shared-mime-info layout (globs2, a binary magic file and per-type XML), and then against the
 * system database where it is installed. TypeOf writes a file into the folder and asks
 * MimeTypeOfFile with that folder alone, so each result comes from the fixture's data. The cases
 * cover glob weight and pattern length, case-sensitive globs, nested, masked, ranged and word
 * magic rules, the text, binary and empty fallbacks, and a magic file cut at every byte.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Shell.h"
#include "platform/posix/MimeDatabase.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// One magic rule line: [indent]>offset=<length><value>[&mask][~word][+range]
std::string MagicRule(const std::string& indent, int offset, const std::string& value, const std::string& suffix = "") {
    // The value's length is written as two bytes, high byte first, before the value: "AB" gives
    // the bytes 0 and 2.
    const char length[2] = {static_cast<char>(value.size() >> 8), static_cast<char>(value.size() & 0xFF)};
    // The string is built from both bytes with an explicit count because the first one is usually
    // zero.
    return indent + ">" + std::to_string(offset) + "=" + std::string(length, 2) + value + suffix + "\n";
}

// A MIME folder of our own: a few globs, magic rules of every shape, descriptions.
class MimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder("orvella_mime");
        fs::create_directories(folder_ / "application");
        // Lines have the form weight:type:pattern, with an optional ":cs" flag that makes *.c and
        // *.C distinct. The "broken line" and the line whose weight is not a number must be
        // skipped.
        Write("globs2",
              "# weight:type:pattern\n"
              "50:image/jpeg:*.jpg\n"
              "50:application/gzip:*.gz\n"
              "50:application/x-compressed-tar:*.tar.gz\n"
              "60:text/x-readme:readme*\n"
              "50:text/x-csrc:*.c:cs\n"
              "50:text/x-c++src:*.C:cs\n"
              "broken line\n"
              "x:image/png:*.png\n");
        // The header holds a NUL, hence the explicit length 12. Indented rules apply only after
        // the rule above them matches: nested needs AB at 0 and then C at 4 with D at 5, or E at
        // 4. The mask compares only the high nibble of the first byte; "+20" lets XYZ start at any
        // offset from 10 to 29; "~2" compares a two-byte word in host order.
        Write("magic", std::string("MIME-Magic\0\n", 12) +
                           "[60:application/x-nested]\n" + MagicRule("", 0, "AB") + MagicRule("1", 4, "C") +
                           MagicRule("2", 5, "D") + MagicRule("1", 4, "E") +
                           "[50:application/x-masked]\n" + MagicRule("", 0, std::string("\xF0\0", 2), "&\xF0\xF0") +
                           "[40:application/x-ranged]\n" + MagicRule("", 10, "XYZ", "+20") +
                           "[30:application/x-word]\n" + MagicRule("", 0, "\x12\x34", "~2"));
        // Only the comment without xml:lang counts as the description, with its XML entities
        // decoded.
        Write("application/x-nested.xml",
              "<?xml version=\"1.0\"?>\n<mime-type type=\"application/x-nested\">\n"
              "  <comment xml:lang=\"de\">Verschachtelt</comment>\n  <comment>nested &amp; &lt;fine&gt;</comment>\n"
              "</mime-type>\n");
        fs::create_directories(folder_ / "image");
        Write("image/jpeg.xml", "<mime-type type=\"image/jpeg\"><comment>JPEG image</comment></mime-type>");
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder_ / name).string();
        WriteAll(path, bytes);
        return path;
    }
    std::string TypeOf(const std::string& name, const std::string& content) {
        return MimeTypeOfFile(Write(name, content), {folder_.string()});
    }

    fs::path folder_;
};

}  // namespace

// readme* has weight 60 and beats *.jpg at 50. For archive.tar.gz both patterns weigh 50 and the
// longer *.tar.gz wins. photo.png matches no usable glob and its content is text.
TEST_F(MimeFolderTest, TheNameDecidesByWeightThenByTheLongestPattern) {
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"photo.jpg", "image/jpeg"},
        {"PHOTO.JPG", "image/jpeg"},
        {"archive.tar.gz", "application/x-compressed-tar"},
        {"x.gz", "application/gzip"},
        {"README.jpg", "text/x-readme"},
        {"main.c", "text/x-csrc"},
        {"main.C", "text/x-c++src"},
        {"photo.png", "text/plain"},  // the line with a broken weight is skipped
    };
    for (const auto& c : cases) EXPECT_EQ(TypeOf(c.name, "plain words"), c.type) << c.name;
}

TEST_F(MimeFolderTest, WithoutANameMatchTheContentDecides) {
    // No name matches "file", so the magic rules decide, then text or binary, then empty. "\xE0"
    // fails the masked rule because its high nibble E is not F. XYZ at offset 30 lies past the
    // last start, 29. "AB..CD....XYZ" matches both nested (60) and ranged (40), and the higher
    // priority wins. "\x34\x12" matching ~2 is what a little-endian host gives.
    const struct {
        const char* name;
        std::string content;
        const char* type;
    } cases[] = {
        {"nested C then D", "AB..CD", "application/x-nested"},
        {"nested E", "AB..E.", "application/x-nested"},
        {"nested C without D", std::string("AB..C\x01", 6), "application/octet-stream"},
        {"masked", std::string("\xF7\x0A", 2), "application/x-masked"},
        {"masked low bits differ", std::string("\xFF\x0F\x01", 3), "application/x-masked"},
        {"masked high bits differ", std::string("\xE0\x00", 2), "application/octet-stream"},
        {"ranged at its first place", "0123456789XYZ", "application/x-ranged"},
        {"ranged at its last place", std::string(29, '.') + "XYZ", "application/x-ranged"},
        {"ranged one too far", std::string(30, '.') + "XYZ", "text/plain"},
        {"host-order word", std::string("\x34\x12", 2), "application/x-word"},
        {"higher priority wins", "AB..C" "D....XYZ", "application/x-nested"},
        {"text", "hello\tworld\r\n", "text/plain"},
        {"binary", std::string("\x01\x02\x03", 3), "application/octet-stream"},
        {"empty", "", "application/x-zerosize"},
    };
    for (const auto& c : cases) EXPECT_EQ(TypeOf("file", c.content), c.type) << c.name;
}

// A name with ".." or with no slash gives "", as does a type with no XML file.
TEST_F(MimeFolderTest, TheDescriptionIsTheCommentWithoutALanguage) {
    const std::vector<std::string> folders = {folder_.string()};
    EXPECT_EQ(MimeTypeDescription("application/x-nested", folders), "nested & <fine>");
    EXPECT_EQ(MimeTypeDescription("image/jpeg", folders), "JPEG image");
    EXPECT_EQ(MimeTypeDescription("image/unknown", folders), "");
    EXPECT_EQ(MimeTypeDescription("../image/jpeg", folders), "");
    EXPECT_EQ(MimeTypeDescription("image/../image/jpeg", folders), "");
    EXPECT_EQ(MimeTypeDescription("jpeg", folders), "");
}

// The magic file is cut at every length from 0 to full. Once the cut reaches the word section, the
// nested section above it is complete and must be used. The word type, the last section, is found
// only when nothing is cut.
TEST_F(MimeFolderTest, AMagicFileCutAnywhereKeepsTheSectionsBeforeTheCut) {
    const std::string magic = ReadAll(folder_ / "magic");
    const std::string wordSection = "[30:application/x-word]";
    const size_t wordStart = magic.find(wordSection);
    for (size_t cut = 0; cut <= magic.size(); ++cut) {
        Write("magic", magic.substr(0, cut));
        const std::string nested = TypeOf("file", "AB..CD");
        EXPECT_TRUE(nested == "application/x-nested" || nested == "text/plain") << cut;
        if (cut >= wordStart) {
            EXPECT_EQ(nested, "application/x-nested") << cut;
        }
        EXPECT_EQ(TypeOf("file", std::string("\x34\x12", 2)) == "application/x-word", cut == magic.size()) << cut;
    }
}

TEST(FileTypeName, TheSystemDatabaseNamesCommonFiles) {
    // Skips where the system MIME database is missing, since the expected names come from it.
    if (!fs::exists("/usr/share/mime/globs2")) GTEST_SKIP() << "shared-mime-info is not installed";
    const fs::path folder = FreshTestFolder("orvella_types");
    // Named by content: a PNG signature in a file without an extension.
    const std::string pngSignature("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    std::ofstream(folder / "picture", std::ios::binary) << pngSignature;
    std::ofstream(folder / "setup.exe", std::ios::binary) << "MZ";
    EXPECT_EQ(FileTypeName((folder / "picture").string()), "PNG image");
    EXPECT_EQ(FileTypeName((folder / "setup.exe").string()), "DOS/Windows executable");
    // photo.JPG is never created, so only its name can give the type.
    EXPECT_EQ(FileTypeName((folder / "photo.JPG").string()), "JPEG image");  // the name alone decides
    fs::remove_all(folder);
}
