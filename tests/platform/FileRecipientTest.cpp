// Whom the program gives the files it makes for a user: the rule over this
// process's user and the variables polkit and sudo set.

#include <gtest/gtest.h>

#include "platform/FileRecipient.h"

using namespace orvella;

TEST(FileRecipient, IsTheUserBehindPolkitOrSudoAndOnlyForRoot) {
    const TPrimaryGroupLookup groups = [](uint32_t uid) -> std::optional<uint32_t> {
        if (uid == 1000) return 100;
        return std::nullopt;  // no such account
    };
    using R = std::optional<TFileRecipient>;
    const struct {
        uint32_t effectiveUid;
        const char *pkexecUid, *sudoUid, *sudoGid;
        R expected;
    } rows[] = {
        {0, "1000", nullptr, nullptr, TFileRecipient{1000, 100}},   // the menu entry, through pkexec
        {0, nullptr, "1001", "1002", TFileRecipient{1001, 1002}},   // sudo names the group itself
        {0, "1000", "1001", "1002", TFileRecipient{1000, 100}},     // pkexec started from a sudo shell
        {0, nullptr, nullptr, nullptr, R{}},                        // root on root's own behalf
        {1000, nullptr, "1001", "1002", R{}},                       // not root: the files are the user's already
        {0, "0", nullptr, nullptr, R{}},                            // root asked for it
        {0, nullptr, "0", "0", R{}},
        {0, "1003", nullptr, nullptr, R{}},                         // no such account: no group to give
        {0, "1000x", nullptr, nullptr, R{}},                        // not a plain number
        {0, nullptr, "-5", "1002", R{}},
        {0, nullptr, "1001", "", R{}},
        {0, nullptr, "1001", nullptr, R{}},
        {0, nullptr, "99999999999", "1", R{}},                      // out of range
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.effectiveUid << " pkexec=" << (row.pkexecUid ? row.pkexecUid : "-")
                                        << " sudo=" << (row.sudoUid ? row.sudoUid : "-") << "/"
                                        << (row.sudoGid ? row.sudoGid : "-"));
        EXPECT_EQ(FileRecipientFrom(row.effectiveUid, row.pkexecUid, row.sudoUid, row.sudoGid, groups), row.expected);
    }
}
