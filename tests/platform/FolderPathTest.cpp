/*
 * Tests ResolveFolderPath, which turns a folder path, possibly not made yet, into the absolute
 * path where the system would create it, and which reports why a path cannot be a folder. Links
 * are followed before "..", so a parent is taken of a link's target. The fixture makes a relative
 * link, an absolute link, a dangling link, a two-link loop and a plain file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/FolderPath.h"
#include "support/TestFolder.h"

using namespace orvella;
namespace fs = std::filesystem;

namespace {

struct FolderPath : ::testing::Test {
    void SetUp() override {
        // weakly_canonical removes any link in the test folder's own path, so expected paths
        // compare with resolved ones text for text.
        dir = fs::weakly_canonical(test::FreshTestFolder("orvella_path"));
        fs::create_directories(dir / "a" / "b");
        fs::create_directory_symlink("a/b", dir / "link");         // relative
        fs::create_directory_symlink(dir / "a", dir / "absolute");  // absolute
        fs::create_symlink(dir / "nowhere" / "x", dir / "dangling");
        fs::create_symlink("loop2", dir / "loop1");
        fs::create_symlink("loop1", dir / "loop2");
        std::ofstream(dir / "file") << "not a folder";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(FolderPath, LeadsWhereTheSystemPutsTheFolder) {
    // "link/../out" lands in a, not dir, because link points to a/b and ".." takes the parent of
    // that target. Parts such as nx that do not exist may come and go again through "..".
    const struct {
        const char* folder;
        const char* expected;  // below dir
    } cases[] = {
        {"nx/../a/out", "a/out"},           // a folder still to be made, then left again
        {"nx/ny/../../a/b", "a/b"},
        {"link/../out", "a/out"},           // ".." after a link: the parent of its target
        {"link/./c//", "a/b/c"},
        {"absolute/b/../../a", "a"},
        {"a/b/../../link/new/..", "a/b"},
    };
    for (const auto& c : cases) {
        const std::string folder = (dir / c.folder).string();
        std::string problem;
        const auto resolved = ResolveFolderPath(folder, problem);
        ASSERT_TRUE(resolved) << c.folder << ": " << problem;
        EXPECT_EQ(*resolved, (dir / c.expected).string()) << c.folder;
        // The proof: the system makes the folder exactly there.
        fs::create_directories(folder);
        EXPECT_TRUE(fs::equivalent(folder, *resolved)) << c.folder;
    }
}

TEST_F(FolderPath, ARelativeFolderStartsInTheCurrentFolder) {
    std::string problem;
    // A relative path is resolved from the current folder; the parts that do not exist are kept as
    // text.
    EXPECT_EQ(ResolveFolderPath("orvella-not-there/x/..", problem),
              (fs::current_path() / "orvella-not-there").string());
}

TEST_F(FolderPath, NamesWhyAFolderCannotBeThere) {
    const struct {
        const char* folder;
        std::string problemHas;
    } cases[] = {
        {"dangling", "dangling' is a symbolic link to '" + (dir / "nowhere" / "x").string() + "', which does not exist"},
        {"dangling/sub", "which does not exist"},
        {"file/sub", "file' is not a folder"},
        {"file", "file' is not a folder"},
        {"loop1/x", "is a symbolic link to 'loop2', which cannot be reached"},
    };
    // Each case must fail, and its problem text must contain the expected phrase, such as the
    // link's target for a dangling link.
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(ResolveFolderPath((dir / c.folder).string(), problem)) << c.folder;
        EXPECT_NE(problem.find(c.problemHas), std::string::npos) << c.folder << ": " << problem;
    }
}
