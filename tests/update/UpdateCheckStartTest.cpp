/*
 * Checks how UpdateSourceFor combines the settings with the built-in address and key: a non-empty
 * [main] UpdateURL replaces the address, names match in any case, a trailing slash is added, and
 * an empty built-in address or key gives an empty source.
 */
#include <gtest/gtest.h>

#include "update/UpdateCheckStart.h"

using namespace orvella;

TEST(UpdateCheckStart, WhereTheCheckGoes) {
    const std::string builtIn = "https://updates.example/";
    const std::string key = "RWQkey";
    const struct {
        const char* name;
        std::string settings, address, key, expectedAddress;
    } cases[] = {
        {"built-in address", "", builtIn, key, builtIn},
        {"settings replace the address", "[main]\nUpdateURL=http://127.0.0.1:8080/", builtIn, key, "http://127.0.0.1:8080/"},
        {"key names are found in any case", "[MAIN]\nupdateurl=http://mirror/", builtIn, key, "http://mirror/"},
        {"a missing slash is added", "[main]\nUpdateURL=http://127.0.0.1:8080", builtIn, key, "http://127.0.0.1:8080/"},
        {"an empty setting keeps the built-in", "[main]\nUpdateURL=", builtIn, key, builtIn},
        {"no built-in address: no check, whatever the settings", "[main]\nUpdateURL=http://mirror/", "", key, ""},
        {"no built-in key: no check", "[main]\nUpdateURL=http://mirror/", builtIn, "", ""},
    };
    for (const auto& c : cases) {
        const TUpdateSource source = UpdateSourceFor(TMemIniFile::FromBytes(c.settings), c.address, c.key);
        EXPECT_EQ(source.BaseAddress, c.expectedAddress) << c.name;
        // The key is expected only when an address results; no check means both stay empty.
        EXPECT_EQ(source.PublicKey, c.expectedAddress.empty() ? "" : key) << c.name;
    }
}
