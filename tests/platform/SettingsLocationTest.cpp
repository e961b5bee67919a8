/*
 * Tests ProgramFile and ProgramFolder against this test binary, and the choice of settings file.
 * The file goes beside the program only in a given folder that exists and is not /usr/bin/.
 * Otherwise it goes under an absolute XDG config folder, and otherwise under home/.config. The
 * chosen folder must exist afterwards, and the user's own file never lies beside the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ProgramFile.h"
#include "platform/SettingsLocation.h"
#include "support/TestFolder.h"

using namespace orvella;
namespace fs = std::filesystem;

TEST(ProgramFile, IsThisTestProgram) {
    const std::string file = ProgramFile();
    // The test binary is named platform_tests, so the program file must end in that name.
    EXPECT_EQ(fs::path(file).filename(), "platform_tests");
    EXPECT_TRUE(fs::is_regular_file(file));
    // ProgramFolder ends with a slash, so adding the file name gives the program file.
    EXPECT_EQ(ProgramFolder() + "platform_tests", file);
    EXPECT_TRUE(ProgramFolder().starts_with("/"));
}

TEST(SettingsLocation, BesideTheProgramOnlyWhereThatFolderIsItsOwn) {
    const fs::path dir = test::FreshTestFolder("orvella_settings");
    fs::create_directories(dir / "portable");
    const std::string portable = (dir / "portable").string() + "/";
    const std::string missing = (dir / "gone").string() + "/";
    const std::string home = (dir / "home").string();
    const std::string xdg = (dir / "xdg").string();
    // The /usr/bin/ row shows that an existing system folder is still not used. A relative XDG
    // value is ignored in favour of home, and a trailing slash on either folder gives no doubled
    // separator.
    const struct {
        TSettingsPlaces places;
        std::string expected;
    } cases[] = {
        {{portable, xdg, home}, portable + "settings.ini"},
        {{"/usr/bin/", xdg, home}, xdg + "/orvella/settings.ini"},           // even when root may write there
        {{missing, xdg + "/", home}, xdg + "/orvella/settings.ini"},
        {{missing, "relative/config", home}, home + "/.config/orvella/settings.ini"},  // only an absolute one counts
        {{missing, "", home + "/"}, home + "/.config/orvella/settings.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsFileName(c.places), c.expected) << c.places.ProgramFolder;
        const fs::path folder = fs::path(c.expected).parent_path();
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
    // The user's own file never lies beside the program, even a portable one.
    EXPECT_EQ(UserSettingsFileName({portable, xdg, home}), xdg + "/orvella/settings.ini");
    EXPECT_EQ(UserSettingsFileName({portable, "", home}), home + "/.config/orvella/settings.ini");
    struct stat made {};
    // The home/.config/orvella folder was made by the calls above, with mode 0700 so only the
    // owner can enter it.
    ASSERT_EQ(stat((dir / "home/.config/orvella").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u);
    // The missing program folder must stay missing; choosing a place never creates it.
    EXPECT_FALSE(fs::exists(missing));
    fs::remove_all(dir);
}
