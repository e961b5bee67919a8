/*
 * Tests ReadVersionInformation and TApFileVersionInformationReader against the project's own
 * command-line program, committed PE fixtures, ordinary files and hand-damaged copies. Each
 * fixture test gets a fresh folder from SetUp, which TearDown removes, and WriteFile puts bytes
 * there for the reader to open. ExpectNoVersionValues is the shared check that a file without a
 * version block leaves every string empty, every flag false and no additional values. Requested
 * additional keys come back as ordered key/value pairs, and a key the block lacks still gets a
 * pair with an empty value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/Exceptions.h"
#include "platform/ProgramFile.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"
#include "versioninfo/ApFileVersionInformation.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Ends in a slash so a fixture name can be appended directly.
const std::string kData = std::string(ORVELLA_TEST_DATA) + "/versioninfo/";

using TPairs = std::vector<std::array<std::string, 2>>;

class ApFileVersionInformationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new folder for every test, so files written by one test never reach another.
        folder_ = FreshTestFolder("orvella_versioninfo");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Returns the full path, because the reader under test takes a path rather than bytes.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (folder_ / name).string();
        WriteAll(path, bytes);
        return path;
    }

    fs::path folder_;
};

// FileName and FileTypeName are left out because they are filled even for files without a version
// block; every other string field must be empty.
void ExpectNoVersionValues(const TApFileVersionInformation& info) {
    for (const std::string* text : {&info.CompanyName, &info.FileDescription, &info.FileVersion, &info.InternalName,
                                    &info.LegalCopyright, &info.LegalTrademarks, &info.OriginalFilename,
                                    &info.ProductName, &info.ProductVersion, &info.Comments, &info.SpecialBuild,
                                    &info.PrivateBuild, &info.FileKind})
        EXPECT_EQ(*text, "");
    for (bool flag : {info.IsDebug, info.IsPrerelease, info.IsSpecialBuild, info.IsPrivateBuild, info.IsPatched,
                      info.IsInfoInferred})
        EXPECT_FALSE(flag);
    // Empty even when keys were requested, unlike a file whose block merely lacks the key.
    EXPECT_TRUE(info.AdditionalValues.empty());
}

}  // namespace

TEST_F(ApFileVersionInformationTest, OurExecutableHasTheDesignedVersionAndNoLastCompile) {
    // The executable has no "Last Compile" value, yet the key still appears with an empty value.
    const TApFileVersionInformation info = ReadVersionInformation(ORVELLA_CLI_PATH, {"Last Compile"});
    EXPECT_EQ(info.FileName, ORVELLA_CLI_PATH);
    EXPECT_EQ(info.FileVersion, std::string(ORVELLA_PROJECT_VERSION));
    EXPECT_EQ(info.ProductVersion, std::string(ORVELLA_PROJECT_VERSION));
    EXPECT_EQ(info.ProductName, "Orvella");
    EXPECT_EQ(info.FileKind, "Application");
    for (bool flag : {info.IsDebug, info.IsPrerelease, info.IsSpecialBuild, info.IsPrivateBuild, info.IsPatched,
                      info.IsInfoInferred})
        EXPECT_FALSE(flag);
    EXPECT_EQ(info.AdditionalValues, (TPairs{{"Last Compile", ""}}));
}

TEST_F(ApFileVersionInformationTest, TheCommandLineProgramReportsTheVersionOfItsOwnFile) {
    // The program's --version output must come from the block in its own file, as the copy below
    // proves.
    const auto result = test::RunProgram({ORVELLA_CLI_PATH, "--version"});
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(result.Stdout, std::string("orvella-cli ") + ORVELLA_PROJECT_VERSION + "\n");

    // A copy of the program answers from the copy's block: change the first
    // digit of its version text in place.
    std::string copy = ReadAll(ORVELLA_CLI_PATH);
    const std::string version = ORVELLA_PROJECT_VERSION;
    // The block stores its text as UTF-16LE, so each ASCII character is followed by a zero byte.
    std::string utf16Version;
    for (const char c : version) utf16Version += std::string{c, '\0'};
    size_t at = copy.find(utf16Version);
    ASSERT_NE(at, std::string::npos);
    // Picks a digit that always differs from the first one: a version "1.2.3" becomes "7.2.3", and
    // "7.0" becomes "8.0".
    const char changed = version[0] == '7' ? '8' : '7';
    // Each occurrence is changed; searching again from the same position moves on, because the
    // changed text no longer matches there.
    for (; at != std::string::npos; at = copy.find(utf16Version, at)) copy[at] = changed;
    const std::string program = WriteFile("orvella-cli", copy);
    // The copy must be executable before RunProgram can start it.
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(test::RunProgram({program, "--version"}).Stdout,
              "orvella-cli " + std::string(1, changed) + version.substr(1) + "\n");
}

TEST_F(ApFileVersionInformationTest, APeFileGivesEveryFieldOfTheRecord) {
    // The 32-bit and 64-bit fixtures must give the same record.
    for (const char* name : {"full64.exe", "full32.exe"}) {
        const TApFileVersionInformation info =
            ReadVersionInformation(kData + name, {"Last Compile", "OnlyInGerman", "lAST cOMPILE"});
        EXPECT_EQ(info.FileTypeName, "DOS/Windows executable");
        EXPECT_EQ(info.CompanyName, "Fixture Works");
        EXPECT_EQ(info.FileDescription, "Test font r\xC3\xA9sum\xC3\xA9");
        EXPECT_EQ(info.FileVersion, "2.7.1.1234");
        EXPECT_EQ(info.InternalName, "fixture");
        EXPECT_EQ(info.LegalCopyright, "\xC2\xA9 2024 Fixture Works");
        EXPECT_EQ(info.LegalTrademarks, "Fixture\xE2\x84\xA2");
        EXPECT_EQ(info.OriginalFilename, "full.exe");
        EXPECT_EQ(info.ProductName, "Fixture Suite");
        EXPECT_EQ(info.ProductVersion, "2.7");
        EXPECT_EQ(info.Comments, "");
        EXPECT_EQ(info.SpecialBuild, "special");
        EXPECT_EQ(info.PrivateBuild, "private");
        EXPECT_EQ(info.FileKind, "Truetype Font");
        // Flags 0x2B under the mask 0x3F.
        EXPECT_TRUE(info.IsDebug);
        EXPECT_TRUE(info.IsPrerelease);
        EXPECT_FALSE(info.IsPatched);
        EXPECT_TRUE(info.IsPrivateBuild);
        EXPECT_FALSE(info.IsInfoInferred);
        EXPECT_TRUE(info.IsSpecialBuild);
        // The German table is the second translation, so its own key is not found.
        EXPECT_EQ(info.AdditionalValues,
                  (TPairs{{"Last Compile", "2024-05-01"}, {"OnlyInGerman", ""}, {"lAST cOMPILE", "2024-05-01"}}));
    }
}

TEST_F(ApFileVersionInformationTest, AFileWithoutVersionResourceGivesOnlyItsNameAndType) {
    // typeName is null where the case does not pin down a type name; the check below is skipped
    // for those cases.
    const struct {
        const char* name;
        std::string path;
        const char* typeName;
    } cases[] = {
        {"PE without resources", kData + "noresource.exe", "DOS/Windows executable"},
        {"text", WriteFile("notes.txt", "just some words\n"), "plain text document"},
        {"empty", WriteFile("empty.bin", ""), nullptr},
        {"ELF without our section", "/bin/true", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asking for "FileVersion" as an additional key must still give no pairs when there is no
        // block.
        const TApFileVersionInformation info = ReadVersionInformation(c.path, {"FileVersion"});
        EXPECT_EQ(info.FileName, c.path);
        if (c.typeName != nullptr) {
            EXPECT_EQ(info.FileTypeName, c.typeName);
        }
        ExpectNoVersionValues(info);
    }
}

TEST_F(ApFileVersionInformationTest, TheTypeNameIsCutToEightyCharacters) {
    // A MIME folder of the user's own describes files ending in ".orvellatest".
    const fs::path mime = folder_ / "data" / "mime";
    fs::create_directories(mime / "application");
    // A globs2 line reads weight:type:pattern, so any name ending in ".orvellatest" maps to the
    // test type.
    std::ofstream(mime / "globs2") << "90:application/x-orvella-test:*.orvellatest\n";
    std::string description;
    for (int i = 0; i < 10; ++i) description += "\xC3\xA9tiquette";  // 9 characters, 10 bytes
    std::ofstream(mime / "application" / "x-orvella-test.xml")
        << "<mime-type><comment>" << description << "</comment></mime-type>";

    // The variable is restored right after the read, or unset again if it was absent, so later
    // tests see the user's real MIME data.
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    // Only the file name matters for the glob match; its type name is the 90-character comment,
    // which gets cut to 80 characters, or 89 bytes, because é takes two bytes.
    const TApFileVersionInformation info = ReadVersionInformation(WriteFile("a.orvellatest", "x"));
    saved != nullptr ? setenv("XDG_DATA_HOME", savedValue.c_str(), 1) : unsetenv("XDG_DATA_HOME");

    // 80 characters: eight whole words and "\xC3\xA9tiquett" of the ninth.
    EXPECT_EQ(info.FileTypeName, description.substr(0, 8 * 10 + 9));
}

TEST_F(ApFileVersionInformationTest, AnEmptyNameReadsTheRunningProgram) {
    // The test program carries the same version block as ours.
    const TApFileVersionInformation info = ReadVersionInformation("", {"Last Compile"});
    // An empty name resolves to ProgramFile, which is this test binary.
    EXPECT_EQ(info.FileName, ProgramFile());
    EXPECT_EQ(fs::path(info.FileName).filename(), "versioninfo_tests");
    EXPECT_EQ(info.FileVersion, std::string(ORVELLA_PROJECT_VERSION));
    EXPECT_EQ(info.AdditionalValues, (TPairs{{"Last Compile", ""}}));
}

TEST_F(ApFileVersionInformationTest, NoFileAtThePathIsAnError) {
    // A missing file, a directory and the root directory are not regular files, and each must
    // raise the same message.
    for (const std::string& path : {(folder_ / "missing.exe").string(), folder_.string(), std::string("/")}) {
        try {
            ReadVersionInformation(path);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << path;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "File does not exist.") << path;
        }
    }
}

TEST_F(ApFileVersionInformationTest, ADamagedStringKeepsTheValuesBeforeItAndTheFixedPart) {
    std::string pe = ReadAll(kData + "full64.exe");
    // The key in UTF-16LE: 11 characters, 22 bytes.
    const std::string key("P\0r\0o\0d\0u\0c\0t\0N\0a\0m\0e\0", 22);
    const size_t at = pe.find(key);
    ASSERT_NE(at, std::string::npos);
    // In a version node, wLength comes six bytes before the key (wLength, wValueLength, wType); it
    // is written little-endian.
    pe[at - 6] = 4;  // the ProductName node's length, now shorter than its own header
    pe[at - 5] = 0;
    // Strings read before the damaged node survive; ProductName and everything after it is lost,
    // and the fixed part still gives FileKind and the flags.
    const TApFileVersionInformation info = ReadVersionInformation(WriteFile("damaged.exe", pe));
    EXPECT_EQ(info.CompanyName, "Fixture Works");
    EXPECT_EQ(info.OriginalFilename, "full.exe");
    EXPECT_EQ(info.ProductName, "");
    EXPECT_EQ(info.ProductVersion, "");
    EXPECT_EQ(info.PrivateBuild, "");
    EXPECT_EQ(info.FileKind, "Truetype Font");
    EXPECT_TRUE(info.IsDebug);
}

TEST(ApFileVersionInformationReader, ReadsTheProgramAgainWhenTheKeysChange) {
    // Not in design mode, so ApplicationInfo reads the running program.
    TApFileVersionInformationReader reader;
    EXPECT_EQ(reader.ApplicationInfo().FileName, ProgramFile());
    EXPECT_TRUE(reader.ApplicationInfo().AdditionalValues.empty());
    EXPECT_EQ(reader.ApplicationVersionInformationHint(),
              "You are in run time, so you have access to the info property.");

    // Setting keys makes the reader read the program again; the test binary has neither value, so
    // both pairs are empty.
    reader.SetApplicationAdditionalKeys({"Last Compile", "Comments"});
    EXPECT_EQ(reader.ApplicationAdditionalKeys(), (std::vector<std::string>{"Last Compile", "Comments"}));
    EXPECT_EQ(reader.ApplicationInfo().AdditionalValues, (TPairs{{"Last Compile", ""}, {"Comments", ""}}));
}

TEST(ApFileVersionInformationReader, InDesignModeNothingIsRead) {
    // True gives design mode, which refuses to read even after keys are set and Refresh is called.
    TApFileVersionInformationReader reader(true);
    reader.SetApplicationAdditionalKeys({"Last Compile"});
    reader.Refresh();
    EXPECT_EQ(reader.ApplicationInfo().FileName, "");
    EXPECT_TRUE(reader.ApplicationInfo().AdditionalValues.empty());
    EXPECT_EQ(reader.ApplicationVersionInformationHint(), "ApplicationInfo property access only in run time.");
}
