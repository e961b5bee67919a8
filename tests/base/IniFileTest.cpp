#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/Exceptions.h"
#include "base/IniFile.h"
#include "base/SystemFile.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;
using orvella::test::ReadAll;
using orvella::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// A byte string from a literal that holds NUL bytes.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// A folder of its own for each test, removed afterwards.
struct IniFileOnDisk : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_ini");
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST(IniFileReading, FollowsTheReadingRules) {
    const TMemIniFile ini = TMemIniFile::FromBytes(
        "orphan=before any section\r\n"
        "  [ Main ]  \r\n"
        "; chkCam=1\r\n"
        "\tchkApp  =  1 \t\r\n"
        "Language=\r\n"
        "grpSort=2\r\n"
        "GRPSORT=3\r\n"
        "url=http://x/?a=b\n"
        "just a line\r"
        "[other]\n"
        "grpSort=7\n"
        "[main]\n"
        "late=joins the first main\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"main", "chkApp", "1"},                 // name and value trimmed, tabs included
        {"MAIN", "CHKAPP", "1"},                 // names compare without case
        {"main", "chkCam", "<default>"},         // a comment line holds no key
        {"main", "Language", ""},                // present but empty: not the default
        {"main", "grpSort", "2"},                // the first of two equal keys answers
        {"main", "url", "http://x/?a=b"},        // split at the first "="
        {"main", "just a line", "<default>"},    // a line without "=" never answers
        {"main", "orphan", "<default>"},         // lines before the first section are dropped
        {"other", "grpSort", "7"},               // sections keep their own keys
        {"main", "late", "joins the first main"},  // a section named twice is one section
        {"missing", "grpSort", "<default>"},
    };
    for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected) << c.key;
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("orphan"));
}

TEST(IniFileReading, IntegerAndBooleanValueForms) {
    const struct {
        const char* value;
        int integer;  // read with the default -99
        bool boolean;  // read with the default false
    } cases[] = {
        {"0", 0, false},
        {"2", 2, true},
        {"-5", -5, true},
        {"+7", 7, true},
        {"0x1", 1, true},
        {"0XfF", 255, true},
        {"-0x10", -16, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"2147483648", -99, false},  // does not fit an int
        {"0x80000000", -99, false},
        {"yes", -99, false},
        {"1.5", -99, false},
        {"0x", -99, false},
        {"12abc", -99, false},
        {"", -99, false},
        {"-", -99, false},
        {"$10", -99, false},  // only the 0x prefix marks hexadecimal
    };
    for (const auto& c : cases) {
        const TMemIniFile ini = TMemIniFile::FromBytes(std::string("[main]\r\nv=") + c.value + "\r\n");
        EXPECT_EQ(ini.ReadInteger("main", "v", -99), c.integer) << c.value;
        EXPECT_EQ(ini.ReadBool("main", "v", false), c.boolean) << c.value;
    }
    const TMemIniFile ini = TMemIniFile::FromBytes("[main]\r\nv=yes\r\n");
    EXPECT_TRUE(ini.ReadBool("main", "v", true));   // not an integer: the default answers
    EXPECT_TRUE(ini.ReadBool("main", "absent", true));
}

TEST(IniFileReading, SectionValuesInFileOrder) {
    const TMemIniFile ini = TMemIniFile::FromBytes("[strings]\nHello=Hallo\nno equals\nhello=second\n[x]\n");
    using TValues = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.ReadSectionValues("STRINGS"), (TValues{{"Hello", "Hallo"}, {"no equals", ""}, {"hello", "second"}}));
    EXPECT_TRUE(ini.ReadSectionValues("x").empty());
    EXPECT_TRUE(ini.ReadSectionValues("absent").empty());
    // As lines, the one without "=" stays apart from a key with an empty value.
    EXPECT_EQ(ini.ReadSectionLines("strings"), (std::vector<std::string>{"Hello=Hallo", "no equals", "hello=second"}));
    EXPECT_TRUE(ini.ReadSectionLines("absent").empty());
}

TEST(IniFileReading, DecodesEachEncodingByItsMark) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"ANSI", "[m]\r\nk=caf\xE9 \x80\r\n"},
        {"UTF-8", "\xEF\xBB\xBF[m]\r\nk=caf\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"UTF-16 LE", Bytes("\xFF\xFE[\0m\0]\0\r\0\n\0k\0=\0c\0a\0f\0\xE9\0 \0\xAC\x20\r\0\n\0")},
        {"UTF-16 BE", Bytes("\xFE\xFF\0[\0m\0]\0\r\0\n\0k\0=\0c\0a\0f\0\xE9\0 \x20\xAC\0\r\0\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMemIniFile::FromBytes(c.bytes).ReadString("m", "k", ""), "caf\xC3\xA9 \xE2\x82\xAC") << c.name;
}

TEST(IniFileWriting, NewKeysAndSectionsGoToTheEndAndRewrittenKeysKeepTheirPlace) {
    TMemIniFile ini = TMemIniFile::FromBytes("[main]\nLanguage=GERMAN\nchkCam=1\n[other]\nx=1\n");
    ini.WriteBool("MAIN", "CHKCAM", false);  // found regardless of case, keeps its spelling and place
    ini.WriteInteger("main", "grpSort", 3);
    ini.WriteString("new", "k", "v");
    EXPECT_EQ(ini.ReadInteger("main", "grpSort", 0), 3);
    EXPECT_FALSE(ini.ReadBool("main", "chkCam", true));
    using TValues = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.ReadSectionValues("main"), (TValues{{"Language", "GERMAN"}, {"chkCam", "0"}, {"grpSort", "3"}}));
    EXPECT_EQ(ini.ReadString("new", "k", ""), "v");
}

TEST_F(IniFileOnDisk, AMissingFileIsAnEmptyStoreAndTheFirstWriteCreatesItInAnsi) {
    const fs::path file = dir / "settings.ini";
    TMemIniFile ini(file.string());
    EXPECT_EQ(ini.ReadInteger("main", "grpSort", 2), 2);
    EXPECT_FALSE(fs::exists(file));
    ini.WriteString("main", "Language", "FRAN\xC3\x87" "AIS");
    ini.WriteInteger("main", "grpSort", 0);
    ini.WriteBool("main", "chkCam", true);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file), "[main]\r\nLanguage=FRAN\xC7" "AIS\r\ngrpSort=0\r\nchkCam=1\r\n\r\n");
    EXPECT_FALSE(fs::exists(dir / "settings.ini.tmp"));
}

TEST_F(IniFileOnDisk, WritesBackInTheEncodingItWasReadIn) {
    // Read and rewritten, every encoding keeps its mark; comments, blank lines
    // and lines before the first section are dropped, a line without "=" stays.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"ANSI", "top\r\n[m]\r\n; note\r\n\r\nk=\xE9\r\nbare\r\n",  //
         "[m]\r\nk=\xE9\r\nbare\r\nn=1\r\n\r\n"},
        {"UTF-8", "\xEF\xBB\xBF[m]\nk=\xC3\xA9\nbare\n",  //
         "\xEF\xBB\xBF[m]\r\nk=\xC3\xA9\r\nbare\r\nn=1\r\n\r\n"},
        {"UTF-16 LE", Bytes("\xFF\xFE[\0m\0]\0\n\0k\0=\0\xE9\0"),
         Bytes("\xFF\xFE[\0m\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0n\0=\0" "1\0\r\0\n\0\r\0\n\0")},
        {"UTF-16 BE", Bytes("\xFE\xFF\0[\0m\0]\0\n\0k\0=\0\xE9"),
         Bytes("\xFE\xFF\0[\0m\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0n\0=\0" "1\0\r\0\n\0\r\0\n")},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "settings.ini";
        WriteAll(file, c.before);
        TMemIniFile ini(file.string());
        ini.WriteInteger("m", "n", 1);
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(file), c.after) << c.name;
        EXPECT_EQ(TMemIniFile(file.string()).ReadString("m", "k", ""), "\xC3\xA9") << c.name;
    }
}

TEST_F(IniFileOnDisk, AnsiBytesSurviveARewriteUnchanged) {
    // Every byte but the line breaks and "=": the undefined code-page bytes too.
    std::string value;
    for (int b = 0x21; b < 0x100; ++b)
        if (b != '=' && b != '[' && b != ';') value += static_cast<char>(b);
    const fs::path file = dir / "settings.ini";
    WriteAll(file, "[m]\r\nk=" + value + "\r\n\r\n");
    TMemIniFile ini(file.string());
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file), "[m]\r\nk=" + value + "\r\n\r\n");
}

TEST_F(IniFileOnDisk, AFailedWriteRaisesAndLeavesTheOldFileAndNoTemporary) {
    const fs::path file = dir / "settings.ini";
    WriteAll(file, "[main]\r\ngrpSort=2\r\n");
    TMemIniFile ini(file.string());
    fs::create_directories(dir / "settings.ini.tmp");  // the temporary cannot be made
    ini.WriteInteger("main", "grpSort", 1);
    EXPECT_THROW(ini.UpdateFile(), EOSError);
    EXPECT_EQ(ReadAll(file), "[main]\r\ngrpSort=2\r\n");

    const fs::path folder = dir / "in the way";
    fs::create_directories(folder);
    EXPECT_THROW(TMemIniFile(folder.string()), EOSError);  // not a file: never an empty store

    TMemIniFile blocked((folder / "settings.ini").string());
    fs::create_directories(folder / "settings.ini");  // appears after opening: the rename fails
    blocked.WriteInteger("main", "grpSort", 1);
    EXPECT_THROW(blocked.UpdateFile(), EOSError);
    EXPECT_FALSE(fs::exists(folder / "settings.ini.tmp"));

    TMemIniFile noFolder((dir / "missing" / "settings.ini").string());
    noFolder.WriteInteger("main", "grpSort", 1);
    try {
        noFolder.UpdateFile();
        ADD_FAILURE() << "a file in a missing folder was written";
    } catch (const EOSError& error) {
        EXPECT_TRUE(IsNotFoundError(error.ErrorCode())) << error.ErrorCode();
    }
    // A store made from bytes has no file to go to.
    EXPECT_THROW(TMemIniFile::FromBytes("[main]\r\n").UpdateFile(), EOSError);
}

namespace {

// The error a file by name raises when read, or 0 when it reads.
int ReadError(const std::string& name) {
    try {
        TMemIniFile ini(name);
        return 0;
    } catch (const EOSError& error) {
        return error.ErrorCode();
    }
}

}  // namespace

TEST_F(IniFileOnDisk, AFileLargerThanTheBoundIsRefusedAndOneUpToItIsRead) {
    WriteAll(dir / "big.ini", "[main]\r\n" + std::string(TMemIniFile::kMaxFileBytes, ';'));
    EXPECT_EQ(ReadError((dir / "big.ini").string()), FileTooLargeError());
    WriteAll(dir / "limit.ini", "[main]\r\nk=v\r\n" + std::string(TMemIniFile::kMaxFileBytes - 13, ';'));
    EXPECT_EQ(TMemIniFile((dir / "limit.ini").string()).ReadString("main", "k", ""), "v");
}

#ifndef _WIN32
TEST_F(IniFileOnDisk, WhatIsNoRegularFileIsRefusedBeforeAByteIsRead) {
    // /dev/zero never ends and a FIFO without a writer never starts: both are
    // refused at once, not read until memory runs out or a writer comes.
    const fs::path fifo = dir / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    for (const std::string& name : {std::string("/dev/zero"), (dir / "zero.ini").string(), fifo.string()})
        EXPECT_EQ(ReadError(name), NotRegularFileError()) << name;
    // A link to a regular file is the user's own arrangement.
    WriteAll(dir / "real.ini", "[main]\r\nk=v\r\n");
    fs::create_symlink(dir / "real.ini", dir / "link.ini");
    EXPECT_EQ(TMemIniFile((dir / "link.ini").string()).ReadString("main", "k", ""), "v");
}
#endif

TEST(IniFileReading, ManySectionsAreAllRead) {
    // Once quadratic: every header was compared with every section before it.
    std::string text;
    constexpr int kSections = 200000;
    for (int i = 0; i < kSections; ++i) text += "[s" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    text += "[S0]\r\nlate=1\r\n";  // joins the first, whatever its case
    const TMemIniFile ini = TMemIniFile::FromBytes(text);
    EXPECT_EQ(ini.ReadInteger("s199999", "k", -1), 199999);
    EXPECT_EQ(ini.ReadInteger("S123456", "k", -1), 123456);
    EXPECT_EQ(ini.ReadSectionValues("s0"), (std::vector<std::pair<std::string, std::string>>{{"k", "0"}, {"late", "1"}}));
    EXPECT_FALSE(ini.SectionExists("s200000"));
}

TEST_F(IniFileOnDisk, TheTemporaryIsMadeAnewAndALinkInItsPlaceIsNeverFollowed) {
    const fs::path file = dir / "settings.ini";
    const fs::path victim = dir / "victim";
    WriteAll(victim, "keep me");
    const struct {
        const char* name;
        fs::path target;  // where settings.ini.tmp leads before the write
    } cases[] = {{"link to a file", victim}, {"dangling link", dir / "nowhere"}, {"stale file", {}}};
    for (const auto& c : cases) {
        fs::remove(dir / "settings.ini.tmp");
        std::error_code noLinks;
        if (c.target.empty())
            WriteAll(dir / "settings.ini.tmp", "left by a write cut short");
        else
            fs::create_symlink(c.target, dir / "settings.ini.tmp", noLinks);
#ifdef _WIN32
        if (noLinks) continue;  // an account without the right to make links
#endif
        ASSERT_FALSE(noLinks) << noLinks.message();
        TMemIniFile ini(file.string());
        ini.WriteString("main", "case", c.name);
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(file), std::string("[main]\r\ncase=") + c.name + "\r\n\r\n") << c.name;
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "settings.ini.tmp"))) << c.name;
        EXPECT_FALSE(fs::is_symlink(file)) << c.name;
    }
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}
