#include <gtest/gtest.h>

#include "base/AnsiText.h"

using namespace orvella;

TEST(AnsiText, DecodesWindows1252ToUtf8) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {{'C', 'a', 'n', 'o', 'n'}, "Canon"},
        {{0xE9}, "\xC3\xA9"},                // é, Latin-1 range
        {{0x80}, "\xE2\x82\xAC"},            // the euro sign of the upper control range
        {{0x81}, "\xC2\x81"},                // undefined in the code page: kept as the control character
        {{'a', 0x00, 'b'}, std::string("a\0b", 3)},  // 00 stays a character
    };
    for (const auto& c : cases) EXPECT_EQ(AnsiToUtf8(c.bytes.data(), c.bytes.size()), c.utf8);
}

TEST(AnsiText, EncodesUtf8InWindows1252) {
    const struct {
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC\xC5\xB8", "\x80\x9F"},  // euro sign and Y with diaeresis from the upper range
        {"\xC2\x81", "\x81"},                  // an undefined byte comes back as itself
        {"\xE2\x82\xBD \xF0\x9F\x98\x80", "? ?"},  // not in the code page
        {"\xFF", "?"},                         // not UTF-8 at all
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;

    std::vector<uint8_t> every(256);
    for (size_t b = 0; b < every.size(); ++b) every[b] = static_cast<uint8_t>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(every.data(), every.size())), std::string(every.begin(), every.end()));
}
