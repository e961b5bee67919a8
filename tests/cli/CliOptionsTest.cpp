/*
 * Tests ParseCliOptions, which returns options on success, or nothing while filling an error
 * string, and CommandLineText, which joins arguments into shell-quoted text. Tables of argument
 * lists cover the operands, sector size, filters, sort, kinds, picture size limit and report name.
 * They also cover help, version and drive listing, which need no operands.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"

using namespace orvella;

TEST(CliOptions, ParsesOptionsAndOperandsOrNamesTheMistake) {
    // In failure rows the parsed fields are left zeroed because only the error is compared.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string source, output;
        uint32_t sectorSize;
        bool quiet;
        std::string error;
    };
    // The accepted sector sizes are powers of two from 512 to 65536, and 512 is used when none is
    // given; "4k", 1000, 256 and 131072 each break one of those rules.
    const Case cases[] = {
        {{"/dev/sdb", "out"}, true, "/dev/sdb", "out", 512, false, ""},
        {{"--quiet", "card.img", "out"}, true, "card.img", "out", 512, true, ""},
        {{"card.img", "--sector-size=2048", "out"}, true, "card.img", "out", 2048, false, ""},
        {{"--", "-odd.img", "out"}, true, "-odd.img", "out", 512, false, ""},
        {{"card.img", "--sector-size", "4096", "out"}, true, "card.img", "out", 4096, false, ""},
        {{"--sector-size=65536", "-q", "a", "b"}, true, "a", "b", 65536, true, ""},
        {{"--sector-size=0", "a", "b"}, false, "", "", 0, false, "invalid sector size '0' (a power of two from 512 to 65536)"},
        {{"--sector-size=4k", "a", "b"}, false, "", "", 0, false, "invalid sector size '4k' (a power of two from 512 to 65536)"},
        {{"--sector-size=1000", "a", "b"}, false, "", "", 0, false, "invalid sector size '1000' (a power of two from 512 to 65536)"},
        {{"--sector-size=256", "a", "b"}, false, "", "", 0, false, "invalid sector size '256' (a power of two from 512 to 65536)"},
        {{"--sector-size=131072", "a", "b"}, false, "", "", 0, false, "invalid sector size '131072' (a power of two from 512 to 65536)"},
        {{"a", "b", "--sector-size"}, false, "", "", 0, false, "option '--sector-size' needs a value"},
        {{"-x", "a", "b"}, false, "", "", 0, false, "unknown option '-x'"},
        {{"--fast", "a", "b"}, false, "", "", 0, false, "unknown option '--fast'"},
        {{"a"}, false, "", "", 0, false, "SOURCE and OUTPUT_FOLDER are needed"},
        {{"a", "b", "c"}, false, "", "", 0, false, "too many arguments"},
        {{"", "b"}, false, "", "", 0, false, "SOURCE and OUTPUT_FOLDER must not be empty"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = ParseCliOptions(c.args, error);
        // ASSERT stops at the first row whose success differs, before options is dereferenced;
        // c.args[0] identifies the row.
        ASSERT_EQ(options.has_value(), c.ok) << c.args[0];
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(options->Source, c.source);
        EXPECT_EQ(options->OutputFolder, c.output);
        EXPECT_EQ(options->SectorSize, c.sectorSize);
        EXPECT_EQ(options->Quiet, c.quiet);
    }
}

TEST(CliOptions, OnlyAndSortMapToTheSourceFilterAndSortMode) {
    const struct {
        std::string arg;
        // The values are compared as integers: camera 2 and software 4 combine to 6 in either
        // order, the filter is 1 without --only, and the sort values run none 0, day 1, month 2,
        // year 3.
        int filter, sort;
    } cases[] = {{"--only=camera", 2, 0},          {"--only=software", 4, 0}, {"--only=camera,software", 6, 0},
                 {"--only=software,camera", 6, 0}, {"--sort=none", 1, 0},     {"--sort=day", 1, 1},
                 {"--sort=month", 1, 2},           {"--sort=year", 1, 3}};
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseCliOptions({c.arg, "a", "b"}, error);
        ASSERT_TRUE(options) << c.arg << ": " << error;
        EXPECT_EQ(static_cast<int>(options->SourceFilter), c.filter) << c.arg;
        EXPECT_EQ(static_cast<int>(options->SortMode), c.sort) << c.arg;
    }
    std::string error;
    const auto defaults = ParseCliOptions({"a", "b"}, error);
    EXPECT_EQ(defaults->SourceFilter, TSourceFilter::sfAnyPicture);
    EXPECT_EQ(defaults->SortMode, TSortMode::smNone);
    // An empty list, a trailing comma and an unknown word are each refused.
    for (const std::string bad : {"--only=", "--only=camera,", "--only=phone", "--sort=week", "--sort="})
        EXPECT_FALSE(ParseCliOptions({bad, "a", "b"}, error)) << bad;

    // Given twice, --only adds the kinds; --sort takes the last word.
    const auto twice = ParseCliOptions({"--only", "camera", "a", "--only=software", "--sort=day", "--sort", "year", "b"}, error);
    // The operands a and b are separated by options, yet they are still taken in order as source
    // and output.
    ASSERT_TRUE(twice) << error;
    EXPECT_EQ(twice->SourceFilter, TSourceFilter::sfCameraOrSoftware);
    EXPECT_EQ(twice->SortMode, TSortMode::smYear);
    EXPECT_EQ(twice->Source, "a");
    EXPECT_EQ(twice->OutputFolder, "b");
}

TEST(CliOptions, KindsNamesTheKindsOfPictureToFind) {
    const struct {
        std::string arg;
        int kinds;  // jpeg 1, raw 2, heic 4
    } cases[] = {{"--kinds=jpeg", 1}, {"--kinds=raw", 2}, {"--kinds=heic,jpeg", 5}, {"--kinds=jpeg,raw,heic", 7}};
    for (const auto& c : cases) {
        std::string error;
        const auto options = ParseCliOptions({c.arg, "a", "b"}, error);
        ASSERT_TRUE(options) << c.arg << ": " << error;
        // heic,jpeg gives 5, which is 4 plus 1, so the order of the list does not matter.
        EXPECT_EQ(options->Kinds, c.kinds) << c.arg;
    }
    std::string error;
    EXPECT_EQ(ParseCliOptions({"a", "b"}, error)->Kinds, 1) << "JPEG alone unless asked";
    for (const std::string bad : {"--kinds=", "--kinds=raw,", "--kinds=png", "--kinds=JPEG"})
        EXPECT_FALSE(ParseCliOptions({bad, "a", "b"}, error)) << bad;
    // Unlike --only, a repeated --kinds replaces the earlier value: raw followed by heic leaves 4,
    // not 6.
    EXPECT_EQ(ParseCliOptions({"--kinds=raw", "--kinds", "heic", "a", "b"}, error)->Kinds, 4) << "the last one counts";
}

TEST(CliOptions, MaxPictureSizeIsGivenInMiBFrom1To1024) {
    std::string error;
    // The default is 64 MiB, which is 67108864 bytes.
    EXPECT_EQ(ParseCliOptions({"a", "b"}, error)->MaxPictureSize, 64 * 1048576);
    const struct {
        std::string value;
        int64_t bytes;  // 0: refused
    } cases[] = {{"1", 1048576}, {"22", 22 * 1048576}, {"1024", 1024LL * 1048576}, {"0", 0},
                 {"1025", 0},    {"-5", 0},            {"64M", 0},                 {"", 0}};
    // For example 22 gives 23068672 bytes; "64M", "-5", "" and values outside 1 to 1024 are
    // refused.
    for (const auto& c : cases) {
        // Each value is tried both as --max-picture-size=V and as a separate argument, and both
        // forms must give the same result or error text.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--max-picture-size=" + c.value, "a", "b"},
                                                      std::vector<std::string>{"--max-picture-size", c.value, "a", "b"}}) {
            const auto options = ParseCliOptions(args, error);
            ASSERT_EQ(options.has_value(), c.bytes != 0) << c.value;
            if (options)
                EXPECT_EQ(options->MaxPictureSize, c.bytes);
            else
                EXPECT_EQ(error, "invalid --max-picture-size '" + c.value + "' (a number of MiB from 1 to 1024)");
        }
    }
}

TEST(CliOptions, HelpAndVersionNeedNoOperands) {
    std::string error;
    // Only the option is given, with no SOURCE or OUTPUT_FOLDER, and parsing still returns a
    // value.
    EXPECT_TRUE(ParseCliOptions({"--help"}, error)->ShowHelp);
    EXPECT_TRUE(ParseCliOptions({"--version"}, error)->ShowVersion);
}

TEST(CliOptions, ListDrivesNeedsNoOperands) {
    std::string error;
    const auto options = ParseCliOptions({"--list-drives"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->ListDrives);
}

TEST(CliOptions, ReportTakesAFileName) {
    std::string error;
    const auto options = ParseCliOptions({"--report=r.xml", "a", "b"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->ReportPath, "r.xml");
    EXPECT_EQ(ParseCliOptions({"a", "b"}, error)->ReportPath, "");
    // An empty name after = is an error with its own message, while leaving out --report gives an
    // empty ReportPath.
    EXPECT_FALSE(ParseCliOptions({"--report=", "a", "b"}, error));
    EXPECT_EQ(error, "--report needs a file name");
}

// The command line a report names reads back into the same arguments in a shell.
TEST(CliOptions, CommandLineTextQuotesWhatAShellWouldSplit) {
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"orvella-cli", "--sort=day", "/dev/sdb", "out/1"}, "orvella-cli --sort=day /dev/sdb out/1"},
        {{"orvella-cli", "my card.img", ""}, "orvella-cli 'my card.img' ''"},
        {{"x", "it's", "a&b", "$HOME", "*"}, "x 'it'\\''s' 'a&b' '$HOME' '*'"},
    };
    // Plain words are left bare; a word with a space or shell character, or an empty word, is
    // single-quoted, and an inner single quote becomes '\'' (close the quote, escaped quote,
    // reopen).
    for (const auto& c : cases) EXPECT_EQ(CommandLineText(c.args), c.text);
}
