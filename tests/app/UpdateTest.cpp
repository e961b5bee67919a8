// The window's update check against a real server on the loopback
// interface: a list that was changed after it was signed installs nothing,
// and the window says so and keeps running.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "TestForm.h"
#include "TestKeys.h"
#include "TestUpdateServer.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"
#include "update/FileProof.h"
#include "update/UpdaterThreadUnit.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

std::string ListFor(const std::string& address, const std::string& bytes) {
    return "[main]\r\nfiles=1\r\n[file01]\r\nlocalname=orvella\r\nremotefile=" + address + "dl/orvella\r\nrun=1\r\nsha256=" +
           Sha256Hex(bytes) + "\r\nsize=" + std::to_string(bytes.size()) + "\r\n";
}

}  // namespace

TEST(WindowUpdate, ATamperedListInstallsNothingAndTheWindowKeepsRunning) {
    setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the machine must not answer for the test server
    const fs::path dir = FreshTestFolder("orvella window update");
    const std::string oldProgram = "old program";
    WriteAll(dir / "orvella", oldProgram);

    // The maintainer signed a list for one program; what is served names another.
    TTestUpdateServer server;
    const std::string signedList = ListFor(server.BaseAddress(), "the released program");
    const std::string servedProgram = "someone else's program";
    server.Serve("/files/orv/version.txt", "9.9.9.9");
    server.Serve("/files/orv/update.ini", ListFor(server.BaseAddress(), servedProgram));
    server.Serve("/files/orv/update.ini.minisig", SignBytes(TestKeyPair(0), signedList));
    server.Serve("/dl/orvella", servedProgram);
    WriteAll(dir / "settings.ini", "[main]\r\nUpdateURL=" + server.BaseAddress() + "\r\n");

    {
        TTestForm form(dir);
        form.UpdateSource = {"http://updates.invalid/", TestKeyPair(0).PublicKeyLine};
        form.FormCreate();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.Control("sbMain").Caption() == kUpdateNotInstalledText; }))
            << form.Control("sbMain").Caption();
        EXPECT_EQ(form.Control("lblStatus").Caption(), std::string(" ") + kUpdateNotInstalledText + " ");
        EXPECT_EQ(form.Control("pbMainProgress").Position(), 0);
        EXPECT_EQ(form.QuitCalls, 0);
        EXPECT_TRUE(form.isVisible());
        ASSERT_TRUE(ProcessUntil([&] { return form.Control("btnRecover").Enabled(); }));
        form.FormDestroy();
    }

    EXPECT_TRUE(server.WasRequested("/files/orv/update.ini.minisig"));
    EXPECT_FALSE(server.WasRequested("/dl/")) << "nothing named by an unproved list is fetched";
    EXPECT_EQ(ReadAll(dir / "orvella"), oldProgram);
    for (const char* scratch : {"version.txt", "update.ini", "update.ini.minisig", "orvella.up", "updater.sh"})
        EXPECT_FALSE(fs::exists(dir / scratch)) << scratch;
    fs::remove_all(dir);
}
