// The scan's DFXML report, read back with libxml2's parser: every saved file
// cut out of the volume again by its byte runs gives the file, whatever way
// the scan ended; values that XML must escape or cannot carry come back as
// written; and the report's file is made new, never onto the source.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestWorker.h"
#include "base/SystemFile.h"
#include "recovery/DfxmlReport.h"
#include "recovery/ReportFile.h"
#include "support/DfxmlReading.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Chunk size forced on the worker, 528 × 512 = 270336 bytes, so that the chunk borders fall at
// known offsets in the volume.
constexpr int32_t kChunk = 528 * 512;

// Each test gets a fresh folder and a volume built from a fixed seed, so the pictures and their
// places are the same on every run; TearDown removes the folder with everything the scan wrote.
struct DfxmlReport : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_report");
        std::mt19937_64 rng(14);
        // With the fixed seed, the volume's layout is known: 1000 quiet bytes, then the first
        // picture, then kChunk − 31000 = 239336 quiet bytes, then the second picture, 5000 zeros
        // and the third picture.
        pictures = {MakeJpeg(TStartSegment::Exif, 20000, rng), MakeJpeg(TStartSegment::Jfif, 30000, rng),
                    MakeJpeg(TStartSegment::Xmp, 10000, rng)};
        // The second picture straddles the first chunk border; the volume
        // goes on for two more chunks so that a scan can be cut short.
        volume = Concat({QuietBytes(1000, rng), pictures[0], QuietBytes(kChunk - 21000 - 10000, rng), pictures[1],
                         TBytes(5000, 0), pictures[2]});
        // Zeros fill the volume out to three chunks (811008 bytes), so reading goes on past the
        // last picture and the stop cases have later chunks to stop in.
        volume.resize(3 * kChunk, 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A scan of device into dir/out with its report in dir/report.xml.
    TScanRequest Request() {
        // The report's file is created here, before the scan starts, and the request holds it; the
        // creator triple is what the first test reads back word for word.
        TScanRequest request = RequestInto(dir / "out");
        request.Report.Path = (dir / "report.xml").string();
        request.Report.File.reset(CreateNewFileUtf8(request.Report.Path));
        request.Report.Creator = {"orvella-test", "9.8.7.6", "orvella-test --report=report.xml"};
        return request;
    }
    // The chunk override must be set before Start, because the worker reads in chunks of this
    // size; WaitFor returns only when the scan has ended.
    static void Run(TTestRecoveryThread& worker) {
        worker.ChunkSizeOverride = kChunk;
        worker.Start();
        worker.WaitFor();
    }
    // Each reported file is the saved file, and so are its runs on the volume and its digest.
    void ExpectFilesRebuildFromTheVolume(const TReadReport& report) {
        // Each listed file is checked four ways against the saved copy in out/: it is not empty,
        // its size matches, cutting its runs from the volume gives the same bytes, and its SHA-256
        // matches.
        for (const TReportedFile& file : report.Files) {
            SCOPED_TRACE(file.Name);
            const TBytes saved = ReadBytes(dir / "out" / file.Name);
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(file.Size, saved.size());
            EXPECT_EQ(CutRuns(volume, file.Runs), saved);
            EXPECT_EQ(file.Sha256, Sha256Hex(saved));
        }
    }

    fs::path dir;
    std::vector<TBytes> pictures;
    TBytes volume;
};

TEST_F(DfxmlReport, ACompletedScansReportNamesItsMakerAndSourceAndRebuildsEveryFile) {
    TRecordingWindow window;
    TMemoryDevice device(volume);
    TTestRecoveryThread worker(window, &device, Request());
    Run(worker);
    // The outcome must exist and say completed before the report is read; otherwise the report
    // checks below mean nothing.
    ASSERT_TRUE(window.Outcome && window.Outcome->Completed());
    EXPECT_EQ(window.Outcome->ReportError, 0);

    const TReadReport report = ReadDfxmlReport(dir / "report.xml");
    ASSERT_TRUE(report.WellFormed) << report.Error;
    EXPECT_EQ(report.UnknownElements, 0);
    EXPECT_EQ(report.Program, "orvella-test");
    EXPECT_EQ(report.Version, "9.8.7.6");
    EXPECT_EQ(report.CommandLine, "orvella-test --report=report.xml");
    // The report names the in-memory device "memory", and its sector size of 512 comes from that
    // device too.
    EXPECT_EQ(report.ImageFilename, "memory");
    EXPECT_EQ(report.ImageSize, volume.size());
    EXPECT_EQ(report.SectorSize, 512u);
    ASSERT_EQ(report.Files.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Files are numbered in the order they were found on the volume, so the i-th entry matches
        // the i-th picture laid in SetUp.
        EXPECT_EQ(report.Files[i].Name, std::to_string(i + 1) + ".jpg");
        EXPECT_EQ(ReadBytes(dir / "out" / report.Files[i].Name), pictures[i]);
        EXPECT_TRUE(report.Files[i].Decode.empty()) << "no decode check was made";
    }
    ExpectFilesRebuildFromTheVolume(report);
    // at() throws on a missing key, so a report without a scan end fails the test instead of
    // comparing against an empty value.
    EXPECT_EQ(report.ScanEnd.at("end"), "completed");
    EXPECT_EQ(report.ScanEnd.at("pictures_saved"), "3");
}

// Whatever ends the scan, the report is a whole document that lists what was
// saved until then and says how the scan ended.
TEST_F(DfxmlReport, AFailedOrCancelledScanLeavesAWellFormedReportOfWhatWasSaved) {
    // Each case arms a hook on the device, worker or window before Run, and names the scan end the
    // report must state.
    const struct {
        const char* name;
        std::function<void(TMemoryDevice&, TTestRecoveryThread&, TRecordingWindow&)> stop;
        const char* end;
    } cases[] = {
        {"source gone",
         [](TMemoryDevice& d, TTestRecoveryThread&, TRecordingWindow&) {
             // Reads counts the device reads; once it reaches 2, every read after that fails as if
             // the source had been unplugged.
             d.OnRead = [&d] {
                 if (d.Reads == 2) d.FailEveryReadWith = kErrorDeviceGone;  // as the second chunk is read (ahead)
             };
         },
         "failed"},
        {"cancelled",
         [](TMemoryDevice&, TTestRecoveryThread& w, TRecordingWindow& window) {
             // while the picture across the first border is copied, after the first one was saved
             window.OnProgress = [&] {
                 // The third recorded progress position sets the abort flag, which the running
                 // worker sees.
                 if (window.Positions.size() == 3) w.AbortRequested = true;
             };
         },
         "cancelled"},
    };
    // Each case starts with no out/ folder and no report left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        fs::remove(dir / "report.xml");
        TRecordingWindow window;
        TMemoryDevice device(volume);
        TTestRecoveryThread worker(window, &device, Request());
        c.stop(device, worker, window);
        Run(worker);
        ASSERT_TRUE(window.Outcome);
        EXPECT_FALSE(window.Outcome->Completed());

        const TReadReport report = ReadDfxmlReport(dir / "report.xml");
        ASSERT_TRUE(report.WellFormed) << report.Error;
        EXPECT_EQ(report.ScanEnd.at("end"), c.end);
        // The report must list exactly the files the outcome counts as saved, and at least one, so
        // the stop came after something was written.
        EXPECT_EQ(report.Files.size(), static_cast<size_t>(window.Outcome->PicturesSaved));
        EXPECT_GE(report.Files.size(), 1u);
        ExpectFilesRebuildFromTheVolume(report);
    }
}

// Pieces, decode results and partial pictures are written as they were
// found; text is escaped where XML wants it and marked where XML cannot carry it.
TEST_F(DfxmlReport, PiecesDecodeResultsAndAwkwardTextComeBackAsWritten) {
    // The writer is driven by hand here, with no scan, so pieces, decode results and odd text can
    // be given exactly.
    const std::string path = (dir / "direct.xml").string();
    TMemoryStream first, second;
    const std::string firstBytes(3000, 'a'), secondBytes(700, 'b');
    first.Write(firstBytes.data(), static_cast<int64_t>(firstBytes.size()));
    second.Write(secondBytes.data(), static_cast<int64_t>(secondBytes.size()));
    // The damaged check's Reason holds every character XML treats specially, to show it comes back
    // unchanged.
    TDecodeCheck damaged;
    damaged.Result = TDecodeResult::drDamaged;
    damaged.BreakOffset = 2100;
    damaged.BreakMcuRow = 7;
    damaged.McuRows = 30;
    damaged.Width = 640;
    damaged.Height = 480;
    damaged.Reason = "Corrupt data: <premature> end & \"marker\" 'RST3'";
    // Only the Reason is set, so the default Result is used; it reads back as "not_decodable" with
    // no other attributes.
    TDecodeCheck undecodable;
    undecodable.Reason = "Bogus marker length";
    {
        TDfxmlReport writer(TFilePtr(CreateNewFileUtf8(path)),
                            {"orvella&<>\"'", "1.0", std::string("run 'a b' \x01 \xff end")});
        writer.Source({"/dev/disk&<1>\"'", 1ull << 40, 4096});
        // Two runs given as image offset and length, for 1000+2000 and 900000+1000 bytes; the
        // final true marks the picture as partial.
        const TFoundPicture pieces{first, {{1000, 2000}, {900000, 1000}}, &damaged, true};
        writer.Picture({"Partial/1 & <2> \"3\" '4'.jpg", pieces});
        const TFoundPicture broken{second, {{5000, 700}}, &undecodable};
        writer.Picture({"Unknown Date/2.jpg", broken});
        // Only PicturesSaved is set on the outcome, and the scan end still reads back as
        // "completed".
        TScanOutcome outcome;
        outcome.PicturesSaved = 2;
        writer.End(outcome);
        EXPECT_EQ(writer.WriteError(), 0);
    }
    const TReadReport report = ReadDfxmlReport(path);
    ASSERT_TRUE(report.WellFormed) << report.Error;
    EXPECT_EQ(report.Program, "orvella&<>\"'");
    EXPECT_EQ(report.CommandLine, "run 'a b' \\x01 \\xFF end");
    EXPECT_EQ(report.ImageFilename, "/dev/disk&<1>\"'");
    EXPECT_EQ(report.ImageSize, 1ull << 40);
    EXPECT_EQ(report.SectorSize, 4096u);
    ASSERT_EQ(report.Files.size(), 2u);

    const TReportedFile& partial = report.Files[0];
    EXPECT_EQ(partial.Name, "Partial/1 & <2> \"3\" '4'.jpg");
    EXPECT_EQ(partial.Size, 3000u);
    ASSERT_EQ(partial.Runs.size(), 2u);
    // File offsets are the running sum of the earlier run lengths: 0, then 2000 after the first
    // 2000-byte run.
    EXPECT_EQ(partial.Runs[0].FileOffset, 0u);
    EXPECT_EQ(partial.Runs[0].ImgOffset, 1000u);
    EXPECT_EQ(partial.Runs[0].Len, 2000u);
    EXPECT_EQ(partial.Runs[1].FileOffset, 2000u);
    EXPECT_EQ(partial.Runs[1].ImgOffset, 900000u);
    EXPECT_EQ(partial.Runs[1].Len, 1000u);
    EXPECT_EQ(partial.Sha256, Sha256Hex(TBytes(firstBytes.begin(), firstBytes.end())));
    // The numeric decode fields become attributes, while the Reason goes into the element's text
    // (checked at 500).
    const std::map<std::string, std::string> damagedAttributes = {
        {"result", "damaged"},  {"width", "640"},       {"height", "480"},
        {"mcu_rows", "30"},     {"break_offset", "2100"}, {"break_mcu_row", "7"}};
    EXPECT_EQ(partial.Decode, damagedAttributes);
    EXPECT_EQ(partial.DecodeText, damaged.Reason);
    EXPECT_TRUE(partial.Partial);

    const TReportedFile& broken = report.Files[1];
    EXPECT_EQ(broken.Name, "Unknown Date/2.jpg");
    EXPECT_EQ(broken.Decode, (std::map<std::string, std::string>{{"result", "not_decodable"}}));
    EXPECT_EQ(broken.DecodeText, "Bogus marker length");
    EXPECT_FALSE(broken.Partial);
    EXPECT_EQ(report.ScanEnd.at("end"), "completed");
}

// XmlSafeText keeps valid UTF-8, tab, newline and CR, and leaves markup characters for the writer
// to escape. Every byte that XML cannot carry, or that is not part of a valid UTF-8 character,
// becomes its own upper-case \xHH.
TEST(DfxmlReportText, Utf8StaysAndWhatXmlCannotCarryIsMarked) {
    const struct {
        std::string text, safe;
    } cases[] = {
        {"plain & <tags> \"quoted\" 'single'", "plain & <tags> \"quoted\" 'single'"},
        {"tab\tnew\nline\rend", "tab\tnew\nline\rend"},
        {"Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7",
         "Gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7"},
        {std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
        {"latin1 caf\xe9", "latin1 caf\\xE9"},                        // not UTF-8
        {"cut \xe6\x97", "cut \\xE6\\x97"},                            // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},                 // "/" in two bytes
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},      // not a character
        {"nonchar \xef\xbf\xbe", "nonchar \\xEF\\xBF\\xBE"},          // U+FFFE
    };
    for (const auto& c : cases) EXPECT_EQ(XmlSafeText(c.text), c.safe) << c.text;
}

// A full disk under the report: the scan goes on, and the report says it is not whole.
TEST_F(DfxmlReport, AWriteThatFailsIsKeptAsTheReportsError) {
    // On Linux, every write to /dev/full fails with "no space left on device".
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that is always full";
    TMemoryStream data;
    const std::string bytes(100, 'x');
    data.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // faCreate is used because /dev/full already exists.
    TDfxmlReport writer(TFilePtr(OpenFileUtf8("/dev/full", TFileAccess::faCreate)), {"p", "1", "p"});
    // 200 entries give the writer plenty of text to send to the device, so that a write reaches
    // the full device.
    for (int i = 0; i < 200; ++i) writer.Picture({std::to_string(i) + ".jpg", TFoundPicture{data, {{0, 100}}}});
    writer.End(TScanOutcome{});
    // The failed write must still show in WriteError after End, even though the writer was allowed
    // to go on.
    EXPECT_NE(writer.WriteError(), 0);
}

TEST_F(DfxmlReport, TheReportFileIsMadeNewInAJudgedFolderAndNeverOnTheSource) {
    WriteAll(dir / "taken.xml", std::string("someone's file"));
    // A judge that returns an empty string finds nothing tying the path to the source; onSource
    // returns a description, which 563 expects to see in the problem text.
    const auto noRoad = [](const std::string&) { return std::string(); };
    const auto onSource = [](const std::string&) { return std::string("loop device /dev/loop7"); };
    const struct {
        const char* name;
        fs::path path;
        TRoadJudge judge;
        TFolderVerdict verdict;
        // An empty problemHas always passes, since find of "" returns 0.
        const char* problemHas;
    } cases[] = {
        {"new, in folders still to make", dir / "a" / "b" / "r.xml", noRoad, TFolderVerdict::fvReady, ""},
        {"an existing file", dir / "taken.xml", noRoad, TFolderVerdict::fvUnusable, "exists already"},
        {"a folder's name", dir / "a" / "..", noRoad, TFolderVerdict::fvUnusable, "names a folder"},
        {"on the source", dir / "src" / "r.xml", onSource, TFolderVerdict::fvOnSource, "loop device /dev/loop7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFilePtr file;
        std::string problem;
        EXPECT_EQ(PrepareReportFile(c.path.string(), "source.img", file, problem, c.judge), c.verdict) << problem;
        // A file must be opened only when the verdict is ready; the refused cases must leave it
        // null.
        EXPECT_EQ(file != nullptr, c.verdict == TFolderVerdict::fvReady);
        EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
    }
    // The missing folders a/b were created for the new report.
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "r.xml"));
    // The existing file keeps its contents, so it was refused, not overwritten.
    EXPECT_EQ(ReadAll(dir / "taken.xml"), "someone's file");
    // Refusing a path on the source must create none of the folders on the way to it.
    EXPECT_FALSE(fs::exists(dir / "src")) << "nothing is made on the way to the source";
}

}  // namespace
