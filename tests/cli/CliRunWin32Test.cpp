// orvella-cli on Windows: its lines, its arguments in UTF-16, and drive
// letters that name the real drive (here one that wine maps onto an image).

#include <gtest/gtest.h>

#include <filesystem>

#include "base/SystemFile.h"
#include "cli/CliRunFixture.h"
#include "platform/win32/TestDrive.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct CliRunWin32 : CliRun {
    // The card: two pictures among noise, written where the test drive's
    // device points and as a file of its own.
    void SetUp() override {
        CliRun::SetUp();
        // A fixed seed gives the same noise and pictures on every run.
        std::mt19937_64 rng(11);
        pictures = {MakeJpeg(TStartSegment::Exif, 9000, rng), MakeJpeg(TStartSegment::Jfif, 7000, rng)};
        // Layout: 4096 noise bytes, the first picture, 3000 zero bytes, the second picture, then
        // 8192 noise bytes. card.size() is also the drive size the listing must report.
        card = Concat({QuietBytes(4096, rng), pictures[0], TBytes(3000, 0), pictures[1], QuietBytes(8192, rng)});
        WriteAll(ORVELLA_TEST_DRIVE_IMAGE, card);
        image = WriteImage("card.img", card);
    }
    std::vector<TBytes> pictures;
    TBytes card;
    std::string image;
};

}  // namespace

TEST_F(CliRunWin32, LinesEndInCrLfAsWindowsProgramsDo) {
    const TProgramResult r = RunProgram({kCli, image, (dir / "out").string()});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    // Two pictures are restored, and each line ends in CR LF, not a bare LF.
    EXPECT_EQ(r.Stdout, "Recovery completed\r\nPictures restored: 2\r\n");
}

TEST_F(CliRunWin32, ADriveLetterIsTheRealDriveAndGivesWhatItsImageGives) {
    // --sort=year puts these pictures under Unknown Date, so both land there, numbered in card
    // order.
    const TProgramResult byLetter = RunProgram({kCli, "--sort=year", TestDriveLetter(), (dir / "letter").string()});
    const TProgramResult byFile = RunProgram({kCli, "--sort=year", image, (dir / "file").string()});
    EXPECT_EQ(byLetter.ExitStatus, 0) << byLetter.Stderr;
    EXPECT_EQ(byLetter.Stdout, byFile.Stdout);
    EXPECT_EQ(FileBytes(dir / "letter" / "Unknown Date" / "1.jpg"), pictures[0]);
    EXPECT_EQ(FileBytes(dir / "letter" / "Unknown Date" / "2.jpg"), pictures[1]);

    const std::string listed = Text(RunProgram({kCli, "--list-drives"}).Stdout);
    EXPECT_NE(listed.find(TestDriveLetter() + "\t"), std::string::npos) << listed;
    std::string line = TestDriveLetter();
    line.append("\t").append(TestDriveDevice()).append("\t").append(std::to_string(card.size())).append("\n");
    // substr(2) drops the first two characters, the letter and its colon. What is sought is then
    // the tab, device and size that end the line, after the caption column.
    EXPECT_NE(listed.find(line.substr(2)), std::string::npos) << listed;
}

TEST_F(CliRunWin32, ArgumentsArriveInUnicodeAndWhatIsNoDriveIsRefused) {
    // The folder name is appended as raw UTF-8 bytes and must survive the trip through the
    // program's UTF-16 arguments. The check below names the same folder as a u8 path.
    const std::string folder = Utf8FromPath(dir) + "\\Bilder-\xC3\xA4\xC3\xB6\xC3\xBC-\xE6\x97\xA5\xE6\x9C\xAC";
    const TProgramResult r = RunProgram({kCli, image, folder});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    EXPECT_EQ(FileBytes(dir / fs::path(u8"Bilder-äöü-日本") / "2.jpg"), pictures[1]);

    const struct {
        std::string source;
        std::string stderrHas;
    } cases[] = {{"NUL", "not a drive, a partition or a disk image file"},
                 {"B:", "Please check the disk. The drive can't be read! ("}};
    for (const auto& c : cases) {
        const TProgramResult refused = RunProgram({kCli, c.source, (dir / "never").string()});
        EXPECT_EQ(refused.ExitStatus, 1) << c.source;
        EXPECT_NE(refused.Stderr.find(c.stderrHas), std::string::npos) << refused.Stderr;
    }
    // Neither refusal may create the output folder, so the source is checked before anything is
    // written.
    EXPECT_FALSE(fs::exists(dir / "never"));
}
