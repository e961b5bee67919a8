// make install's result: both programs, the polkit launcher and policy, the
// menu entry, the icons and what the package carries besides, with the
// launcher aimed at the installed window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella::test;
namespace fs = std::filesystem;

// Runs cmake --install over the build tree into a fresh folder, then checks that every file is
// there, that the launcher can be run, and what the launcher, the policy and the menu entry hold.
TEST(Install, PutsEveryPieceInPlace) {
    const fs::path prefix = FreshTestFolder("orvella_install");
    // The rules bake the configured prefix into the launcher; a staging root keeps it.
    const TProgramResult r = RunProgram({CMAKE_COMMAND_PATH, "--install", ORVELLA_BUILD_DIR, "--prefix", prefix.string()});
    // On failure the message shows cmake's error output.
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;

    for (const char* file : {"bin/orvella", "bin/orvella-cli", "bin/orvella-pkexec", "share/applications/orvella.desktop",
                             "share/polkit-1/actions/org.orvella.orvella.policy",
                             "share/icons/hicolor/16x16/apps/orvella.png", "share/icons/hicolor/256x256/apps/orvella.png",
                             "share/icons/hicolor/scalable/apps/orvella.svg", "share/metainfo/org.orvella.orvella.metainfo.xml",
                             "share/man/man1/orvella.1.gz", "share/man/man1/orvella-cli.1.gz", "share/doc/orvella/copyright",
                             "share/doc/orvella/changelog.gz"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // X_OK asks whether the running user may execute the launcher.
    EXPECT_EQ(access((prefix / "bin/orvella-pkexec").c_str(), X_OK), 0);

    const std::string launcher = ReadAll(prefix / "bin/orvella-pkexec");
    const std::string policy = ReadAll(prefix / "share/polkit-1/actions/org.orvella.orvella.policy");
    // Searching with the newline in front makes the match the start of a line and the value an
    // absolute path.
    const size_t window = launcher.find("\nWINDOW=/");
    ASSERT_NE(window, std::string::npos);
    // From the character after the newline up to the next newline: with window at 10 and the next
    // newline at 40, the line is characters 11 to 39, 29 long.
    const std::string line = launcher.substr(window + 1, launcher.find('\n', window + 1) - window - 1);
    EXPECT_TRUE(line.ends_with("/bin/orvella")) << line;
    // The install prefix must not appear in the line, so the path is the configured one, not the
    // folder the files were copied to.
    EXPECT_EQ(line.find(prefix.string()), std::string::npos) << "the launcher names the configured place, not the staging folder";
    EXPECT_NE(launcher.find("exec pkexec \"$WINDOW\""), std::string::npos);
    EXPECT_NE(policy.find("<annotate key=\"org.freedesktop.policykit.exec.path\">"), std::string::npos);
    EXPECT_NE(policy.find("auth_admin"), std::string::npos);
    // The menu entry starts the program through the launcher.
    EXPECT_NE(ReadAll(prefix / "share/applications/orvella.desktop").find("Exec=orvella-pkexec"), std::string::npos);
    fs::remove_all(prefix);
}
