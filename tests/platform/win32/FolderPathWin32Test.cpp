/*
 * Checks on Windows that ResolveFolderPath turns absolute, relative, mixed-separator, non-ASCII
 * and "\\?\"-prefixed folder texts into the folder the system itself would use, and refuses a path
 * that runs through a file. It also checks that MakeFolders creates every missing level, returns 0
 * when the folder is already there, and returns non-zero when a file stands in the way. Each test
 * works in a fresh folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/SystemFile.h"
#include "platform/FolderPath.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;
namespace fs = std::filesystem;

TEST(FolderPathWin32, LeadsWhereTheSystemPutsTheFolder) {
    const fs::path dir = FreshTestFolder("orvella_folder_path");
    const std::string base = Utf8FromPath(dir);
    std::ofstream(dir / "a-file") << "x";
    // The working folder moves into dir so that the "relative\\out" case resolves beneath it.
    fs::current_path(dir);
    const struct {
        std::string folder;
        std::string expected;  // relative to dir; empty: refused
    } cases[] = {
        {base + "\\out", "out"},
        {base + "/new/../out", "out"},  // Windows takes ".." back by the text
        {base + "\\new\\deeper\\", "new/deeper"},
        {"relative\\out", "relative/out"},
        {base + "\\Bilder-\xC3\xA4\xC3\xB6\xC3\xBC", "Bilder-\xC3\xA4\xC3\xB6\xC3\xBC"},
        {"\\\\?\\" + base + "\\verbatim\\out", "verbatim/out"},  // the form long paths are given in
        {base + "\\a-file\\out", ""},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto resolved = ResolveFolderPath(c.folder, problem);
        if (c.expected.empty()) {
            EXPECT_FALSE(resolved) << c.folder;
            EXPECT_NE(problem.find("is not a folder"), std::string::npos) << problem;
            continue;
        }
        ASSERT_TRUE(resolved) << c.folder << ": " << problem;
        // Both sides are compared in canonical, normalized, generic form, so separator style and
        // the spelling of the temp path cannot make the same folder compare unequal.
        EXPECT_EQ(PathFromUtf8(*resolved).generic_u8string(),
                  (fs::canonical(dir) / PathFromUtf8(c.expected)).lexically_normal().generic_u8string())
            << c.folder;
    }
    // dir stops being the working folder before it is removed, since Windows will not remove the
    // current folder.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
}

TEST(FolderPathWin32, MakeFoldersMakesEveryMissingFolderAndNamesTheSystemsError) {
    const fs::path dir = FreshTestFolder("orvella_make_folders");
    const std::string deep = Utf8FromPath(dir) + "\\one\\two\\\xE6\x97\xA5\xE6\x9C\xAC";
    EXPECT_EQ(MakeFolders(deep), 0);
    EXPECT_TRUE(fs::is_directory(PathFromUtf8(deep)));
    EXPECT_EQ(MakeFolders(deep), 0) << "a folder that is there already is fine";
    std::ofstream(dir / "a-file") << "x";
    // a-file is a file where a folder must go, so the system refuses to create beneath it and its
    // error code is returned.
    EXPECT_NE(MakeFolders(Utf8FromPath(dir / "a-file" / "below")), 0);
    EXPECT_EQ(MakeFolders("\\\\?\\" + Utf8FromPath(dir) + "\\verbatim"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "verbatim"));
    fs::remove_all(dir);
}
