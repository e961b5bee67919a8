// The strip of saved pictures: its bounded newest-first list, the decoder
// behind it, and the window that feeds it during a scan and at the close.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "CardImageFixture.h"
#include "FakeForm.h"
#include "GatedWorker.h"
#include "base/MainThreadQueue.h"
#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"
#include "support/EncodedJpeg.h"
#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/WaitUntil.h"
#include "window/ThumbnailDecoder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// In the generic spelling, as every system's paths are compared.
std::vector<std::string> PathsOf(const std::deque<TThumbnailItem>& items) {
    // Generic strings use forward slashes, so Windows paths compare equal to the expected ones.
    std::vector<std::string> paths;
    for (const TThumbnailItem& item : items) paths.push_back(fs::path(item.Path).generic_string());
    return paths;
}

// Add's results are summed as the count let go. For example, with bound 3 and 5 added, the strip
// shows 5, 4, 3, two are let go, and NotShown is 2. With bound 1, 4 added and 1 more counted by
// CountUnshown, three are let go and one is counted, so NotShown is 4.
TEST(ThumbnailStrip, KeepsTheNewestFirstWithinItsBoundAndCountsTheRest) {
    struct TCase {
        size_t Bound;
        int Added;
        uint64_t Unshown;  // told by the decoder on top
        std::vector<std::string> Shown;
        uint64_t NotShown;
    };
    const TCase cases[] = {
        {3, 0, 0, {}, 0},
        {3, 2, 0, {"2", "1"}, 0},
        {3, 3, 0, {"3", "2", "1"}, 0},
        {3, 5, 0, {"5", "4", "3"}, 2},
        {3, 2, 4, {"2", "1"}, 4},
        {1, 4, 1, {"4"}, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("bound " + std::to_string(c.Bound) + ", " + std::to_string(c.Added) + " added");
        TThumbnailStrip strip(c.Bound);
        size_t letGo = 0;
        for (int i = 1; i <= c.Added; ++i) letGo += strip.Add({std::to_string(i), {}});
        strip.CountUnshown(c.Unshown);
        EXPECT_EQ(PathsOf(strip.Items()), c.Shown);
        EXPECT_EQ(letGo, c.Added > static_cast<int>(c.Bound) ? c.Added - c.Bound : 0);
        EXPECT_EQ(strip.NotShown(), c.NotShown);
        // The text is empty exactly when nothing is hidden. Otherwise it contains the count.
        EXPECT_EQ(strip.NotShownText().empty(), c.NotShown == 0);
        if (c.NotShown != 0) {
            EXPECT_NE(strip.NotShownText().find(std::to_string(c.NotShown)), std::string::npos);
        }
    }
    // At counts from the newest item. An index past the end, or below zero, gives nullptr. Clear
    // empties both the items and the count.
    TThumbnailStrip strip(2);
    for (int i = 1; i <= 3; ++i) strip.Add({std::to_string(i), {}});
    EXPECT_EQ(strip.At(0)->Path, "3");
    EXPECT_EQ(strip.At(1)->Path, "2");
    EXPECT_EQ(strip.At(2), nullptr);
    EXPECT_EQ(strip.At(-1), nullptr);
    strip.Clear();
    EXPECT_TRUE(strip.Items().empty());
    EXPECT_EQ(strip.NotShown(), 0u);
}

TEST(ThumbnailStrip, TellsWhatItDoesNotShowInTheActiveLanguage) {
    // Two items in a strip bounded to 1 leave one not shown. Under the German table the text
    // differs from the default one, yet still carries that 1.
    TThumbnailStrip strip(1);
    strip.Add({"1", {}});
    strip.Add({"2", {}});
    SetStringsTable(LoadLanguageTables("GERMAN").Strings);
    const std::string german = strip.NotShownText();
    SetStringsTable({});
    EXPECT_NE(german, strip.NotShownText());
    EXPECT_NE(german.find('1'), std::string::npos);
}

// The decoder with the test's thread as the main thread: a hand-over waits
// until the test pumps.
struct DecoderFixture : ::testing::Test {
    // The test's queue becomes the main-thread dispatcher, so hand-overs wait in it until Pump or
    // RunPending runs them. The pid in the folder name keeps concurrent runs apart.
    void SetUp() override {
        TThread::SetMainThreadDispatcher(&mainThread);
        dir = fs::path(::testing::TempDir()) / ("orvella_thumbdecoder_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A real 160 by 120 JPEG, and a .cr2 file whose bytes are only text.
        const TBytes picture = EncodeJpeg({160, 120, 3, 0, false, 90});
        WriteAll(dir / "1.jpg", std::string(picture.begin(), picture.end()));
        WriteAll(dir / "2.cr2", "not decoded");
    }
    void TearDown() override {
        TThread::SetMainThreadDispatcher(nullptr);
        fs::remove_all(dir);
    }
    std::string Picture() const { return (dir / "1.jpg").generic_string(); }
    // Runs the queued main-thread work in 10 ms slices until done holds or 10 seconds pass. A
    // timeout is not a failure here; the checks that follow it report one.
    void Pump(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) mainThread.RunPending(std::chrono::milliseconds(10));
    }

    TMainThreadQueue mainThread;
    fs::path dir;
    std::vector<TThumbnailItem> handed;
    uint64_t passedOver = 0;
    std::thread::id handOverThread;
    // The hand-over records each item, adds up the passed-over counts and notes the thread it ran
    // on, so tests can check all three.
    TThumbnailDecoder::THandOver Collect() {
        return [this](TThumbnailItem item, uint64_t passed) {
            handed.push_back(std::move(item));
            passedOver += passed;
            handOverThread = std::this_thread::get_id();
        };
    }
};

TEST_F(DecoderFixture, DecodesOnItsOwnThreadAndHandsOverOnTheMainThread) {
    TThumbnailDecoder decoder(Collect(), 8, 40);
    decoder.Offer(Picture());
    decoder.Offer((dir / "2.cr2").string());
    decoder.Offer((dir / "missing.jpg").string());
    Pump([&] { return handed.size() == 3; });
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_EQ(handOverThread, std::this_thread::get_id());
    EXPECT_EQ(handed[0].Path, Picture());
    // The 160 by 120 picture comes back as 40 by 30, keeping its 4:3 shape.
    EXPECT_EQ(handed[0].Picture.Width, 40);
    EXPECT_EQ(handed[0].Picture.Height, 30);
    // A raw file and a missing file are each still handed over, with an empty picture, so each
    // offer yields one hand-over.
    EXPECT_TRUE(handed[1].Picture.Empty());  // a raw file shows the placeholder
    EXPECT_TRUE(handed[2].Picture.Empty());
    EXPECT_EQ(passedOver, 0u);
}

// While the first hand-over waits for the main thread, the scan keeps
// offering: only the newest few wait, the others are counted.
TEST_F(DecoderFixture, PassesOverTheOldestWaitingWhenBehind) {
    // #0 is already waiting for the main thread. With 3 allowed to wait, #18 to #20 wait, and #1
    // to #17 are passed over, which makes 17.
    TThumbnailDecoder decoder(Collect(), 3);
    decoder.Offer(Picture() + "#0");
    ASSERT_TRUE(WaitUntil([&] { return decoder.HandOverUnderWay(); }, std::chrono::seconds(10)));
    for (int i = 1; i <= 20; ++i) decoder.Offer(Picture() + "#" + std::to_string(i));
    Pump([&] { return handed.size() == 4 && !decoder.HandOverUnderWay(); });
    EXPECT_EQ(PathsOf({handed.begin(), handed.end()}),
              (std::vector<std::string>{Picture() + "#0", Picture() + "#18", Picture() + "#19", Picture() + "#20"}));
    EXPECT_EQ(passedOver, 17u);
}

// A card's worth of pictures saved faster than they are decoded still all
// come: as many may wait as the strip shows.
TEST_F(DecoderFixture, AsManyWaitAsTheStripShows) {
    // The default decoder lets kMaxShown offers wait. Offering kMaxShown + 5 pushes out #1 to #5,
    // so the first after #0 is #6 and passedOver is 5.
    TThumbnailDecoder decoder(Collect());
    decoder.Offer(Picture() + "#0");
    ASSERT_TRUE(WaitUntil([&] { return decoder.HandOverUnderWay(); }, std::chrono::seconds(10)));
    const int offered = static_cast<int>(TThumbnailStrip::kMaxShown) + 5;
    for (int i = 1; i <= offered; ++i) decoder.Offer(Picture() + "#" + std::to_string(i));
    Pump([&] { return handed.size() == TThumbnailStrip::kMaxShown + 1 && !decoder.HandOverUnderWay(); });
    ASSERT_EQ(handed.size(), TThumbnailStrip::kMaxShown + 1);
    EXPECT_EQ(handed[1].Path, Picture() + "#6") << "the oldest five were pushed out";
    EXPECT_EQ(handed.back().Path, Picture() + "#" + std::to_string(offered));
    EXPECT_EQ(passedOver, 5u);
}

TEST_F(DecoderFixture, HandsNothingOverOnceForgottenOrStopped) {
    // After Forget or Stop, the waiting hand-over delivers nothing. A forgotten decoder still
    // takes a later offer, while a stopped one does not.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "forgotten");
        handed.clear();
        TThumbnailDecoder decoder(Collect(), 3);
        decoder.Offer(Picture());
        ASSERT_TRUE(WaitUntil([&] { return decoder.HandOverUnderWay(); }, std::chrono::seconds(10)));
        decoder.Offer(Picture());
        if (stop)
            decoder.Stop();
        else
            decoder.Forget();
        Pump([&] { return !decoder.HandOverUnderWay(); });
        EXPECT_FALSE(decoder.HandOverUnderWay());
        EXPECT_TRUE(handed.empty());
        // A stopped decoder takes nothing in: there is no hand-over to wait for.
        decoder.Offer(Picture());
        if (stop)
            mainThread.RunPending(std::chrono::milliseconds(50));
        else
            Pump([&] { return !handed.empty(); });
        EXPECT_EQ(handed.size(), stop ? 0u : 1u);
    }
}

// A card with two real pictures and one whose data is made up.
struct WindowStripFixture : CardImageFixture {
    void SetUp() override {
        // The fixed seed gives the same noise bytes on every run.
        std::mt19937_64 rng(5);
        // Noise, a 160 by 120 JPEG, zeros, a JPEG with made-up data, zeros, a 90 by 120 portrait,
        // then noise: three pictures, which are saved as 1 to 3.
        StartOnCard("orvella_strip", Concat({QuietBytes(2048, rng), EncodeJpeg({160, 120, 3, 0, false, 90}),
                                             TBytes(1000, 0), MakeJpeg(TStartSegment::Jfif, 3000, rng), TBytes(700, 0),
                                             EncodeJpeg({90, 120, 3, 0, false, 90}), QuietBytes(900, rng)}));
    }
    void Scan(const std::string& folder) {
        form->FolderAnswers = {folder};
        form->btnRecoverOnClick();
        // Waits for both the worker's end and three entries in the strip.
        ASSERT_TRUE(form->PumpUntil([&] { return !form->WorkerAlive() && form->Strip.size() == 3; }));
    }

};

TEST_F(WindowStripFixture, AScanShowsItsPicturesNewestFirstAndADoubleClickOpensOne) {
    Scan((dir / "out").string());
    const std::vector<std::string> expected = {(dir / "out" / "3.jpg").generic_string(),
                                               (dir / "out" / "2.jpg").generic_string(),
                                               (dir / "out" / "1.jpg").generic_string()};
    EXPECT_EQ(PathsOf(form->Strip), expected);
    EXPECT_EQ(PathsOf(form->Thumbnails().Items()), expected);
    // The portrait's height fills the side, and its width of 48 is 90/120 of that side.
    EXPECT_EQ(form->Strip[0].Picture.Height, TThumbnailStrip::kSide);  // the portrait one
    EXPECT_EQ(form->Strip[0].Picture.Width, 48);
    EXPECT_EQ(form->Strip[2].Picture.Width, TThumbnailStrip::kSide);
    EXPECT_EQ(form->StripNotShown, "");
    EXPECT_EQ(form->StripHint, "Double-click a picture to open it.");

    // Index 1 opens the second newest. Index 3 lies past the three entries and opens nothing.
    form->ThumbnailDoubleClick(1);
    form->ThumbnailDoubleClick(3);  // past the end: nothing
    ASSERT_EQ(form->OpenedAddresses.size(), 1u);
    EXPECT_EQ(form->OpenedAddresses[0], form->Strip[1].Path);
    EXPECT_EQ(fs::path(form->OpenedAddresses[0]).generic_string(), expected[1]);

    // The next scan starts with an empty strip and shows only its own.
    const int clears = form->StripClears;
    Scan((dir / "again").string());
    EXPECT_EQ(form->StripClears, clears + 1);
    EXPECT_EQ(fs::path(form->Strip.front().Path).generic_string(), (dir / "again" / "3.jpg").generic_string());
    EXPECT_EQ(form->Strip.size(), 3u);
}

// The close lets a hand-over that waits for the main thread run, but it
// draws nothing into a form that is closing, and the decoder is gone after.
TEST_F(WindowStripFixture, ClosingDuringAScanLetsAWaitingHandOverEndWithoutDrawing) {
    // The gated worker keeps the scan running while the test saves a picture by hand.
    form->WorkerFactory = [this](IRecoveryWindow& window, TScanRequest request) {
        return std::make_unique<TGatedWorker>(window, gate, std::move(request));
    };
    form->FolderAnswers = {(dir / "out").string()};
    form->btnRecoverOnClick();
    ASSERT_TRUE(form->PumpUntil([&] { return form->RecoveryRunning; }));
    const TBytes picture = EncodeJpeg({160, 120, 3, 0, false, 90});
    WriteAll(dir / "out" / "5.jpg", std::string(picture.begin(), picture.end()));
    // The call the worker would make when it saves a file. The wait ends once the decoded picture
    // is queued for the main thread.
    form->PictureSaved((dir / "out" / "5.jpg").string());
    ASSERT_TRUE(WaitUntil([&] { return form->ThumbnailHandOverUnderWay(); }, std::chrono::seconds(10)));

    CloseDuringTheGatedScan();
    // After the close, the worker has ended, the hand-over is gone and nothing was drawn into the
    // strip.
    EXPECT_FALSE(form->WorkerAlive());
    EXPECT_FALSE(form->ThumbnailHandOverUnderWay());
    EXPECT_TRUE(form->Strip.empty());
    // This call must do nothing, because the decoder is gone.
    form->PictureSaved((dir / "out" / "5.jpg").string());  // a late call finds no decoder
}

}  // namespace
