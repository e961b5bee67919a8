// The live line of orvella-cli in the language the run speaks: the count sits
// where the language puts it, and no word of it stays English.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "cli/ConsoleWindow.h"
#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"

using namespace orvella;

namespace {

struct ConsoleWindowLine : ::testing::Test {
    void TearDown() override { SetStringsTable({}); }

    // The line one tick draws at 100 % (a known estimate: nothing left), with 37 pictures.
    static std::string LineIn(const std::string& identifier) {
        SetStringsTable(LoadLanguageTables(identifier).Strings);
        TConsoleWindow window(true, "orvella-cli", "card.img");
        const std::atomic<int32_t> restored{37};
        window.RestoredCount = &restored;
        window.StartTimer();
        window.SetProgress(0, 100);
        ::testing::internal::CaptureStderr();
        window.Tick();
        const std::string line = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();  // the line StopTimer clears
        window.StopTimer();
        ::testing::internal::GetCapturedStderr();
        return line;
    }
};

}  // namespace

TEST_F(ConsoleWindowLine, SpeaksThePacksLanguageWithTheCountWhereTheLanguagePutsIt) {
    const struct {
        const char* identifier;
        const char* line;
    } cases[] = {
        {"ENGLISH", "100.0%  37 pictures restored  0 h 0 m 0 s left"},
        {"GERMAN", "100.0%  37 Bilder wiederhergestellt  0 h 0 min 0 s verbleibend"},
        {"RUSSIAN", "100.0%  восстановлено снимков: 37  0 ч 0 мин 0 с осталось"},
        {"THAI", "100.0%  กู้คืนรูปภาพแล้ว 37 รูป  0 ชม. 0 นาที 0 วินาที ที่เหลือ"},
    };
    for (const auto& c : cases) EXPECT_EQ(LineIn(c.identifier), std::string("\r\033[K") + c.line) << c.identifier;
}
