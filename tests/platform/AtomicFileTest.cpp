/*
 * Tests writing files into an output folder opened as a TFolderHandle. Each test gets a fresh
 * folder, resolved and opened the way the front ends open one. The folder is changed through
 * WriteNewFileAtomically, NameWithoutReplacing, RemoveStaleTemporaryFiles and OpenChild, and then
 * inspected directly with std::filesystem through Put, Get and Names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/AtomicFile.h"
#include "platform/FolderPath.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;
namespace fs = std::filesystem;

namespace {

// SetUp gives every test its own empty folder, and TearDown removes it with all it holds, so files
// from one test never reach the next.
struct AtomicFile : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_atomic");
    }
    void TearDown() override { fs::remove_all(dir); }

    // The test folder as the front ends open an output folder.
    TFolderHandle Opened() const {
        std::string problem;
        const auto resolved = ResolveFolderPath(Utf8FromPath(dir), problem);
        // ResolveFolderPath signals failure with an empty result and a message in problem.
        // Rethrowing that message makes a bad test folder fail the test loudly.
        if (!resolved) throw std::runtime_error(problem);
        return TFolderHandle::Open(*resolved);
    }

    static void Put(const fs::path& path, const std::string& text) { test::WriteAll(path, text); }
    static std::string Get(const fs::path& path) { return test::ReadAll(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // Sorting makes the listing independent of directory iteration order, so it can be
        // compared with a fixed vector.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

const uint8_t kPicture[] = {0xFF, 0xD8, 0xFF, 0xD9};
// The same four bytes as kPicture, held as a string for comparing with what is read back from
// disk.
const std::string kPictureText("\xFF\xD8\xFF\xD9", 4);

}  // namespace

TEST_F(AtomicFile, WritesANewFileButNeverReplacesOrDeletesOneItDidNotMake) {
    const fs::path fresh = dir / "1.jpg";
    const fs::path taken = dir / "2.jpg";
    Put(taken, "a picture of the user's");
    // Files of the user's that look like temporary names: ours, and the ones
    // an earlier version of this program used.
    const fs::path lookalike = TemporaryNameFor(fresh.string());
    Put(lookalike, "the user's, too");
    Put(dir / ".1.jpg.part", "and this");

    const TFolderHandle folder = Opened();
    // 1.jpg is free and gets written. 2.jpg already holds the user's file, so the call returns
    // false and leaves that file as it was.
    EXPECT_TRUE(WriteNewFileAtomically(folder, "1.jpg", kPicture, sizeof kPicture));
    EXPECT_FALSE(WriteNewFileAtomically(folder, "2.jpg", kPicture, sizeof kPicture));

    EXPECT_EQ(Get(fresh), kPictureText);
    EXPECT_EQ(Get(taken), "a picture of the user's");
    EXPECT_EQ(Get(lookalike), "the user's, too");
    EXPECT_EQ(Get(dir / ".1.jpg.part"), "and this");
    // Comparing the complete listing checks that the user's lookalike files remain and that no
    // other name was added.
    EXPECT_EQ(Names(), (std::vector<std::string>{lookalike.filename().string(), ".1.jpg.part", "1.jpg", "2.jpg"}))
        << "no temporary file is left behind";
}

TEST_F(AtomicFile, EveryWayOfNamingRefusesToReplace) {
    // Each method runs on a fresh handle and removes both files at the end, so every method starts
    // from the same empty folder.
    for (const TNoReplaceMethod method :
         {TNoReplaceMethod::nrRename, TNoReplaceMethod::nrLink, TNoReplaceMethod::nrReserve}) {
        // Failures are tagged with the method's number, so the report shows which method broke.
        SCOPED_TRACE(static_cast<int>(method));
        const TFolderHandle folder = Opened();
        const fs::path temporary = dir / ".t.part";
        Put(temporary, "new");
        EXPECT_TRUE(NameWithoutReplacing(folder, ".t.part", "free.jpg", method));
        EXPECT_EQ(Get(dir / "free.jpg"), "new");
        EXPECT_FALSE(fs::exists(temporary));

        Put(temporary, "newer");
        // free.jpg now exists, so naming must fail and keep the first content.
        EXPECT_FALSE(NameWithoutReplacing(folder, ".t.part", "free.jpg", method));
        EXPECT_EQ(Get(dir / "free.jpg"), "new");
        EXPECT_EQ(Get(temporary), "newer") << "the caller decides about its temporary file";
        fs::remove(temporary);
        fs::remove(dir / "free.jpg");
    }
}

TEST_F(AtomicFile, FailuresRaiseTheSystemsErrorAndLeaveNothing) {
    const std::string missing = (dir / "missing" / "3.jpg").string();
    try {
        // The path overload has no handle to fall back on, so a missing parent folder must surface
        // as EOSError carrying a not-found code.
        WriteNewFileAtomically(missing, kPicture, sizeof kPicture);
        ADD_FAILURE() << "a folder that is not there cannot take a file";
    } catch (const EOSError& e) {
        EXPECT_TRUE(IsNotFoundError(e.ErrorCode())) << e.ErrorCode();
    }
    EXPECT_THROW(CheckFileCanBeCreated((dir / "missing").string()), EOSError);
    // Opening a missing folder as a handle also raises EOSError.
    EXPECT_THROW(TFolderHandle::Open(Utf8FromPath(dir / "missing")), EOSError);

    const TFolderHandle folder = Opened();
    // On an existing folder, the creation checks through both the handle and the path, and the
    // flush, must return without throwing.
    CheckFileCanBeCreated(folder);
    CheckFileCanBeCreated(dir.string());
    FlushFileSystem(folder);
    EXPECT_TRUE(Names().empty()) << "the write test leaves no file behind";
}

// A process id no system gives out now: beyond Linux's largest, and a free
// slot on Windows.
constexpr uint64_t kDeadProcess = 2147483000;

TEST_F(AtomicFile, OnlyTheProgramsOwnTemporaryFilesOfAProcessThatIsGoneAreRemoved) {
    const std::string dead = std::to_string(kDeadProcess);
    const struct {
        std::string name;
        bool removed;
    } rows[] = {
        {".7.jpg." + dead + ".part", true},
        {".18446744073709551615.jpg." + dead + ".part", true},
        {".7.jpg." + dead + ".part.3", true},
        {".7.jpg." + dead + ".part.99", true},
        {".write-test." + dead + ".part", true},
        {TemporaryNameFor("8.jpg"), false},                   // this very process runs
        {".7.jpg." + dead + ".part.0", false},               // never a try's number
        {".7.jpg." + dead + ".part.100", false},
        {".7.jpg." + dead + ".partial", false},
        {".7.jpeg." + dead + ".part", false},                 // not a name the program writes
        {".holiday.jpg." + dead + ".part", false},
        {"7.jpg." + dead + ".part", false},                   // not hidden
        {".7.jpg.12x4.part", false},
        {".7.jpg..part", false},
        {".1.jpg.part", false},                               // an earlier version's name: could be anyone's
    };
    // Every row becomes an ordinary file with identical content, so only its name decides whether
    // it is removed.
    for (const auto& row : rows) Put(dir / row.name, "bytes");
    fs::create_directory(dir / (".9.jpg." + dead + ".part"));  // a folder under our name is not ours

    const TFolderHandle folder = Opened();
    int expected = 0;
    // The expected count is derived from the table, so adding a row keeps it right; the call
    // returns how many files it removed.
    for (const auto& row : rows) expected += row.removed ? 1 : 0;
    EXPECT_EQ(RemoveStaleTemporaryFiles(folder), expected);
    // Each row is checked by name, so any wrong removal or wrong keep names the file that was
    // misjudged.
    for (const auto& row : rows) EXPECT_EQ(fs::exists(dir / row.name), !row.removed) << row.name;
    EXPECT_TRUE(fs::is_directory(dir / (".9.jpg." + dead + ".part")));
}

TEST_F(AtomicFile, AnOpenFolderRefusesAChildThatIsNotARealFolderOfItsOwn) {
    Put(dir / "a-file", "x");
    const TFolderHandle folder = Opened();
    // A plain file under the wanted name is refused. Any Exception subtype satisfies this check.
    EXPECT_THROW(folder.OpenChild("a-file", true), Exception);
    // Empty, dot, dot-dot and a name containing a slash are not single child names, and each must
    // raise EOSError.
    for (const std::string bad : {"", ".", "..", "a/b"}) EXPECT_THROW(folder.OpenChild(bad, true), EOSError) << bad;

    // OpenChild creates the missing folder, as the next check confirms. The handle it returns
    // matches that folder and not its parent.
    const TFolderHandle made = folder.OpenChild("2014-05-17", true);
    EXPECT_TRUE(fs::is_directory(dir / "2014-05-17"));
    EXPECT_TRUE(made.IsFolderAt(Utf8FromPath(dir / "2014-05-17")));
    EXPECT_FALSE(made.IsFolderAt(Utf8FromPath(dir)));
    EXPECT_TRUE(WriteNewFileAtomically(made, "1.jpg", kPicture, sizeof kPicture));
    EXPECT_EQ(Get(dir / "2014-05-17" / "1.jpg"), kPictureText);
}

TEST_F(AtomicFile, AFolderReplacedAfterItWasOpenedTakesNoFileThroughItsPath) {
    fs::create_directories(dir / "out");
    std::string problem;
    const auto resolved = ResolveFolderPath(Utf8FromPath(dir / "out"), problem);
    ASSERT_TRUE(resolved) << problem;
    const TFolderHandle folder = TFolderHandle::Open(*resolved);
    // Another folder takes its name: POSIX lets the open folder be moved,
    // Windows keeps it where it is while it is open.
    std::error_code ec;
    // The error_code overload keeps a refused rename from throwing; ec then tells which platform
    // case applies.
    fs::rename(dir / "out", dir / "out.old", ec);
    const bool moved = !ec;
    if (moved) fs::create_directories(dir / "out");
    // After a successful move the path leads to a new, different folder, so IsFolderAt must report
    // no match. Without a move nothing is asserted.
    EXPECT_FALSE(moved && folder.IsFolderAt(*resolved));

    // The write goes through the handle, so it lands in the folder that was opened: out.old after
    // a move, out otherwise.
    EXPECT_TRUE(WriteNewFileAtomically(folder, "1.jpg", kPicture, sizeof kPicture));
    EXPECT_EQ(Get(dir / (moved ? "out.old" : "out") / "1.jpg"), kPictureText);
    if (moved) {
        EXPECT_TRUE(fs::is_empty(dir / "out")) << "the file went where the path leads now";
    }
}
