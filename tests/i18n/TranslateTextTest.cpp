#include <gtest/gtest.h>

#include <thread>

#include "i18n/TranslateText.h"

using namespace orvella;

TEST(TranslateText, LooksUpTheWholeTextIgnoringLetterCaseOnly) {
    EXPECT_EQ(TranslateText("Recovery completed"), "Recovery completed") << "no language: the text answers itself";
    SetStringsTable({{"Recovery completed", "Wiederherstellung abgeschlossen"}, {"Cancel", "Abbrechen"}});
    EXPECT_EQ(TranslateText("Recovery completed"), "Wiederherstellung abgeschlossen");
    EXPECT_EQ(TranslateText("RECOVERY COMPLETED"), "Wiederherstellung abgeschlossen");
    EXPECT_EQ(TranslateText(" Cancel"), " Cancel") << "the text is not trimmed";
    EXPECT_EQ(TranslateText("Unknown text"), "Unknown text");
    SetStringsTable({});
    EXPECT_EQ(TranslateText("Cancel"), "Cancel");
}

TEST(TranslateText, LookUpsWhileTheTableIsReplacedSeeOneTableOrTheOther) {
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) SetStringsTable({{"Cancel", i % 2 ? "Abbrechen" : "Annuler"}});
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string t = TranslateText("Cancel");
        ASSERT_TRUE(t == "Abbrechen" || t == "Annuler" || t == "Cancel") << t;
    }
    stop = true;
    swapper.join();
    SetStringsTable({});
}
