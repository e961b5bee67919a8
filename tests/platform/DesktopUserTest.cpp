// Who runs the desktop's helpers when the program runs as root through
// pkexec, and, as root, that such a helper really runs as that user.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/DesktopUser.h"
#include "platform/posix/StartAsAccount.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "support/WaitUntil.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

const TAccount kAlice{1000, 1000, "alice", "/home/alice"};

// A password database with alice only, and one entry that lies about its uid.
std::optional<TAccount> FakeLookup(uid_t uid) {
    if (uid == 1000) return kAlice;
    if (uid == 1001) return TAccount{1002, 1002, "mallory", "/home/mallory"};
    if (uid == 1003) return TAccount{1003, 1003, "", "/"};
    return std::nullopt;
}

}  // namespace

TEST(DesktopUser, WhoRunsTheHelpers) {
    using enum THelperRunAs;
    const struct {
        const char* name;
        uid_t euid;
        const char* pkexecUid;
        THelperRunAs expected;
    } cases[] = {
        {"an ordinary user runs them as themself", 1000, nullptr, raThisProcess},
        {"an ordinary user with the variable set runs them as themself", 1000, "1001", raThisProcess},
        {"root without pkexec runs them as root", 0, nullptr, raThisProcess},
        {"root started by root through pkexec", 0, "0", raThisProcess},
        {"root started by alice through pkexec runs them as alice", 0, "1000", raAccount},
        {"a uid without an account", 0, "4242", raNobody},
        {"an entry for another uid than asked", 0, "1001", raNobody},
        {"an entry without a name", 0, "1003", raNobody},
        {"an empty value", 0, "", raNobody},
        {"not a number", 0, "alice", raNobody},
        {"a sign", 0, "-1000", raNobody},
        {"trailing text", 0, "1000 ", raNobody},
        {"the invalid uid", 0, "4294967295", raNobody},
        {"too large for a uid", 0, "99999999999999999999", raNobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const THelperIdentity identity = DesktopHelperIdentity(c.euid, c.pkexecUid, FakeLookup);
        EXPECT_EQ(identity.RunAs, c.expected);
        if (c.expected == raAccount) {
            EXPECT_EQ(identity.Account.Uid, 1000u);
            EXPECT_EQ(identity.Account.Gid, 1000u);
            EXPECT_EQ(identity.Account.Name, "alice");
        }
    }
}

TEST(DesktopUser, TheHelpersEnvironmentNamesTheUser) {
    const std::vector<std::string> root = {"HOME=/root", "DISPLAY=:0", "USER=root", "LOGNAME=root",
                                           "XAUTHORITY=/home/alice/.Xauthority", "HOMEPAGE=kept"};
    EXPECT_EQ(HelperEnvironment(root, kAlice),
              (std::vector<std::string>{"DISPLAY=:0", "XAUTHORITY=/home/alice/.Xauthority", "HOMEPAGE=kept",
                                        "HOME=/home/alice", "USER=alice", "LOGNAME=alice"}));
}

TEST(DesktopUser, TheRealDatabaseKnowsRoot) {
    const std::optional<TAccount> root = LookUpAccount(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Uid, 0u);
    EXPECT_EQ(root->Name, "root");
}

// Needs root and the stock account "nobody"; a helper started as nobody
// reports who it is, and whether it holds a file this process had open.
TEST(DesktopUser, AHelperStartedAsAnotherAccountRunsAsThatAccount) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::optional<TAccount> nobody = LookUpAccount(65534);
    if (!nobody) GTEST_SKIP() << "no account 65534";

    const fs::path dir = FreshTestFolder("orvella_helper");
    fs::permissions(dir, fs::perms::all);
    const fs::path report = dir / "report";
    const int secret = open("/etc/shadow", O_RDONLY);  // an open file nobody must not inherit
    ASSERT_GE(secret, 0);

    const std::string script = "{ id -u; id -G; printf '%s\\n' \"$HOME\" \"$USER\" \"$LOGNAME\"; "
                               "if [ -e /proc/$$/fd/" + std::to_string(secret) + " ]; then echo inherited; fi; } > \"$0.tmp\" "
                               "&& mv \"$0.tmp\" \"$0\"";
    ASSERT_TRUE(StartDetachedAs(*nobody, {"sh", "-c", script, report.string()}));
    close(secret);
    // The helper names its report only once it is whole.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(report); })) << "the helper wrote no report";
    EXPECT_EQ(ReadAll(report), std::to_string(nobody->Uid) + "\n" + std::to_string(nobody->Gid) + "\n" + nobody->Home +
                                   "\n" + nobody->Name + "\n" + nobody->Name + "\n");

    // A program that account may not run fails in the child, and the caller hears of it.
    fs::create_directories(dir / "private");
    fs::permissions(dir / "private", fs::perms::owner_all);
    std::ofstream(dir / "private" / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "private" / "tool", fs::perms::owner_all);
    EXPECT_FALSE(StartDetachedAs(*nobody, {(dir / "private" / "tool").string()}));
    EXPECT_FALSE(StartDetachedAs(*nobody, {"orvella-no-such-program"}));
    fs::remove_all(dir);
}
