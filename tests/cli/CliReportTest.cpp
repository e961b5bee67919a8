// orvella-cli --report: the report of a real run, read back, checked by
// xmllint where it is installed, and every file in it cut out of the image
// again; a report that would replace a file is refused before the scan.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/CliRunFixture.h"
#include "support/DfxmlReading.h"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Every character XML escapes, in the image's name; Windows allows no
// quotes or angle brackets in a file name.
#ifdef _WIN32
const char* const kAwkwardImage = "card & 'one'.img";
#else
const char* const kAwkwardImage = "card & <one> \"two\" 'three'.img";
#endif

// A program of a POSIX system's, where it is there: xmllint from
// libxml2-utils, a shell. (Wine shows the Linux files, but a Windows test
// cannot run Linux programs.)
std::optional<std::string> PosixTool(const char* path) {
#ifdef _WIN32
    (void)path;
    return std::nullopt;
#else
    return fs::exists(path) ? std::optional<std::string>(path) : std::nullopt;
#endif
}

}  // namespace

TEST_F(CliRun, TheReportIsValidXmlAndItsByteRunsRebuildEverySavedFile) {
    std::mt19937_64 rng(41);
    const std::vector<TBytes> pictures = {MakeJpeg(TStartSegment::Exif, 9000, rng),
                                          MakeJpeg(TStartSegment::Jfif, 7000, rng),
                                          MakeJpeg(TStartSegment::Xmp, 12000, rng)};
    const TBytes bytes = Concat({QuietBytes(4096, rng), pictures[0], TBytes(3000, 0), pictures[1],
                                 QuietBytes(2000, rng), pictures[2], TBytes(5000, 0)});
    const std::string image = WriteImage(kAwkwardImage, bytes);
    const fs::path out = dir / "out";
    const fs::path reportPath = dir / "reports" / "scan.xml";
    // Sorted, so that the names hold a folder and a space ("Unknown Date/1.jpg").
    const TProgramResult r = RunProgram({kCli, "--sort=day", "--report=" + reportPath.string(), image, out.string()});
    ASSERT_EQ(r.ExitStatus, 0) << r.Stderr;

    if (const auto xmllint = PosixTool("/usr/bin/xmllint")) {
        const TProgramResult lint = RunProgram({*xmllint, "--noout", reportPath.string()});
        EXPECT_EQ(lint.ExitStatus, 0) << lint.Stderr;
        EXPECT_EQ(lint.Stderr, "");
    }
    const TReadReport report = ReadDfxmlReport(reportPath);
    ASSERT_TRUE(report.WellFormed) << report.Error;
    EXPECT_EQ(report.Program, "orvella-cli");
    EXPECT_EQ(report.Version, ORVELLA_PROJECT_VERSION);
    if (const auto shell = PosixTool("/bin/sh")) {  // a shell splits the command line back into the arguments
        const TProgramResult split =
            RunProgram({*shell, "-c", "for a in " + report.CommandLine + "; do printf '%s|' \"$a\"; done"});
        EXPECT_EQ(split.Stdout, "orvella-cli|--sort=day|--report=" + reportPath.string() + "|" + image + "|" +
                                    out.string() + "|");
    }
    EXPECT_EQ(report.ImageFilename, image);
    EXPECT_EQ(report.ImageSize, bytes.size());
    EXPECT_EQ(report.SectorSize, 512u);
    ASSERT_EQ(report.Files.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        const TReportedFile& file = report.Files[i];
        SCOPED_TRACE(file.Name);
        EXPECT_EQ(file.Name, "Unknown Date/" + std::to_string(i + 1) + ".jpg");
        const TBytes saved = FileBytes(out / file.Name);
        EXPECT_EQ(saved, pictures[i]);
        EXPECT_EQ(file.Size, saved.size());
        EXPECT_EQ(CutRuns(bytes, file.Runs), saved);
        EXPECT_EQ(file.Sha256, Sha256Hex(saved));
    }
    EXPECT_EQ(report.ScanEnd.at("end"), "completed");
}

TEST_F(CliRun, AReportFileThatExistsIsRefusedBeforeTheScan) {
    std::mt19937_64 rng(42);
    const std::string image =
        WriteImage("card.img", Concat({QuietBytes(4096, rng), MakeJpeg(TStartSegment::Exif, 9000, rng)}));
    WriteAll(dir / "taken.xml", std::string("kept"));
    const TProgramResult r =
        RunProgram({kCli, "--report=" + (dir / "taken.xml").string(), image, (dir / "out").string()});
    EXPECT_EQ(r.ExitStatus, 2);
    EXPECT_NE(r.Stderr.find("taken.xml\" cannot be made: a file of that name exists already"), std::string::npos)
        << r.Stderr;
    EXPECT_EQ(r.Stdout, "") << "no scan";
    EXPECT_EQ(ReadAll(dir / "taken.xml"), "kept");
    EXPECT_FALSE(fs::exists(dir / "out")) << "the folder made for the scan is taken away again";

    // A folder that was there before stays, with what it holds.
    fs::create_directories(dir / "before");
    const TProgramResult again =
        RunProgram({kCli, "--report=" + (dir / "taken.xml").string(), image, (dir / "before").string()});
    EXPECT_EQ(again.ExitStatus, 2);
    EXPECT_TRUE(fs::is_directory(dir / "before"));
}
