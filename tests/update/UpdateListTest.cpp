/*
 * Tests reading the update list: section names, the filter on local file names, reading numbered
 * entries into TUpdateEntry values, refusing the whole list for one bad entry, and deciding
 * whether a signed list moves the program forward. Lists are INI text parsed by
 * TMemIniFile::FromBytes, and Entry writes one complete section so each case changes only the
 * field under test.
 */
#include <gtest/gtest.h>

#include "update/UpdateList.h"
#include "update/UpdateVersion.h"

using namespace orvella;

namespace {

// Only the form counts here, 64 hex digits; the spoiled digests below are derived from it.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TMemIniFile List(const std::string& text) { return TMemIniFile::FromBytes(text); }

std::string Entry(const std::string& section, const std::string& name, const std::string& extra = "") {
    // extra is appended after size, so it adds fields such as run to the same section.
    return "[" + section + "]\nlocalname=" + name + "\nremotefile=http://h/" + name + "\nsha256=" + kDigest +
           "\nsize=4\n" + extra;
}

}  // namespace

TEST(UpdateList, SectionNamesHaveAtLeastTwoDigits) {
    // Numbers below 10 get a leading zero; from 100 on all digits are kept.
    EXPECT_EQ(EntrySectionName(1), "file01");
    EXPECT_EQ(EntrySectionName(10), "file10");
    EXPECT_EQ(EntrySectionName(100), "file100");
}

TEST(UpdateList, SafeLocalNames) {
    // The cases accept plain ASCII names of letters, digits, blanks, dots, dashes, underscores and
    // parentheses, and refuse empty and dot names, a leading dash, path separators and a drive
    // prefix, quotes and control characters, wildcards and shell or batch metacharacters, the
    // installation scripts' names in any letter case, any byte above 0x7F, and a trailing dot or
    // blank.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"orvella", true},
        {"orvella.exe", true},
        {"Read me (1).txt", true},
        {"lib_orvella-2.so.1", true},
        {"", false},
        {".", false},
        {"..", false},
        {"-rf", false},
        {"a/b", false},
        {"../orvella", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"C:orvella.exe", false},
        {"a\"b", false},
        {"a'b", false},
        {"a\nb", false},
        {"a\rb", false},
        {"a\tb", false},
        {"a\x7f", false},
        {"*", false},
        {"a?b", false},
        {"%PATH%", false},
        {"a!b", false},
        {"a^b", false},
        {"a&b", false},
        {"a|b", false},
        {"a<b", false},
        {"a>b", false},
        {"$(reboot)", false},
        {"a`b`", false},
        // The installation scripts' own names, as Windows reads them too.
        {"updater.sh", false},
        {"UPDATER.BAT", false},
        {"Updater.Sh", false},
        {"updater.bat.txt", true},
        {"old-updater.sh", true},
        // Names that stand for another file.
        {"photo\xc3\xa9.exe", false},
        {"a\x80", false},
        {"orvella.exe.", false},
        {"orvella.exe ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeLocalName(c.name), c.safe) << "\"" << c.name << "\"";
    // An explicit length keeps the embedded NUL; a C string would end at it and test only "a".
    EXPECT_FALSE(IsSafeLocalName(std::string("a\0b", 3)));
}

TEST(UpdateList, EntriesInOrderWithTheirValues) {
    const TMemIniFile list = List("[main]\nfiles=2\n" + Entry("file01", "orvella", "run=2\n") +
                                  Entry("file02", "hook.sh", "run=1\n"));
    std::vector<TUpdateEntry> entries;
    // The count is an argument here, not read from [main]; entries come back in section order.
    ASSERT_TRUE(ReadUpdateEntries(list, 2, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Section, "file01");
    EXPECT_EQ(entries[0].LocalName, "orvella");
    EXPECT_EQ(entries[0].RemoteFile, "http://h/orvella");
    EXPECT_EQ(entries[0].Run, 2);
    EXPECT_EQ(entries[0].Sha256, kDigest);
    EXPECT_EQ(entries[0].Size, 4u);
    EXPECT_EQ(entries[1].LocalName, "hook.sh");
    EXPECT_EQ(entries[1].Run, 1);
}

// file01 stays valid in each case and only file02 is spoiled, so a false result means one bad
// entry refuses the list; the first check shows the same head with a good file02 passes.
TEST(UpdateList, AnEntryThatCannotBeInstalledSafelyRefusesTheList) {
    const std::string head = "[main]\nfiles=2\n" + Entry("file01", "orvella");
    const std::string fields = "\nremotefile=http://h/a\nsha256=";
    const struct {
        const char* name;
        std::string second;
    } cases[] = {
        {"missing section", ""},
        {"unsafe name", Entry("file02", "../orvella")},
        {"no address", "[file02]\nlocalname=a\nsha256=" + kDigest + "\nsize=4\n"},
        {"no digest", "[file02]\nlocalname=a\nremotefile=http://h/a\nsize=4\n"},
        {"short digest", "[file02]\nlocalname=a" + fields + kDigest.substr(1) + "\nsize=4\n"},
        {"digest not hex", "[file02]\nlocalname=a" + fields + std::string(64, 'g') + "\nsize=4\n"},
        {"no size", "[file02]\nlocalname=a" + fields + kDigest + "\n"},
        {"negative size", "[file02]\nlocalname=a" + fields + kDigest + "\nsize=-4\n"},
        {"size with a tail", "[file02]\nlocalname=a" + fields + kDigest + "\nsize=4k\n"},
    };
    std::vector<TUpdateEntry> entries;
    ASSERT_TRUE(ReadUpdateEntries(List(head + Entry("file02", "a")), 2, entries)) << "the good list";
    for (const auto& c : cases) EXPECT_FALSE(ReadUpdateEntries(List(head + c.second), 2, entries)) << c.name;
}

// The cases expect a forward list only when the list's version, the trusted comment's single
// version= field and the announced version are equal and above the program's own; any missing,
// unparsable, doubled or differing one, or an equal or older version, keeps the program where it
// is.
TEST(UpdateList, OnlyAListThatNamesAHigherVersionEverywhereGoesForward) {
    const TUpdateVersion own = *ParseUpdateVersion("1.5.0.16");
    const TUpdateVersion announced = *ParseUpdateVersion("1.5.0.17");
    const std::string comment = "orvella update version=1.5.0.17";
    const struct {
        const char* name;
        std::string main;  // [main] lines
        std::string comment;
        TUpdateVersion announced;
        bool forward;
    } cases[] = {
        {"the announced version, signed as such", "version=1.5.0.17\n", comment, announced, true},
        {"the comment in the tool's default form", "version=1.5.0.17\n", "timestamp:1\tfile:update.ini", announced,
         false},
        {"no version in the list", "", comment, announced, false},
        {"a version that does not parse", "version=1.5.0.17a\n", comment, announced, false},
        {"an older list served again", "version=1.5.0.10\n", "orvella update version=1.5.0.10", announced, false},
        {"an older list announced as such", "version=1.5.0.10\n", "orvella update version=1.5.0.10",
         *ParseUpdateVersion("1.5.0.10"), false},
        {"the program's own version", "version=1.5.0.16\n", "orvella update version=1.5.0.16",
         *ParseUpdateVersion("1.5.0.16"), false},
        {"the comment names another version", "version=1.5.0.17\n", "orvella update version=1.5.0.18", announced,
         false},
        {"the comment names two versions", "version=1.5.0.17\n", comment + " version=1.5.0.17", announced, false},
        {"version.txt announced another", "version=1.5.0.18\n", "orvella update version=1.5.0.18", announced, false},
    };
    // files=0 completes each list, so only the versions decide.
    for (const auto& c : cases)
        EXPECT_EQ(IsForwardList(List("[main]\n" + c.main + "files=0\n"), c.comment, c.announced, own), c.forward)
            << c.name;
}
