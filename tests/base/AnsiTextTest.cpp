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
