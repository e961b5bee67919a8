// A language change while workers translate: built into the unit tests and,
// on its own, under ThreadSanitizer (i18n_tsan_tests).

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "i18n/TranslateText.h"

using namespace orvella;

TEST(TranslateTextThreads, LookUpsDuringLanguageChangesSeeOneWholeTableOrTheOther) {
    const std::vector<TTextTable> languages = {
        {{"Cancel", "Abbrechen"}, {"Recovery completed", "Wiederherstellung abgeschlossen"}},
        {{"Cancel", "キャンセル"}, {"Recovery completed", "復元が完了しました"}},
        {},  // no language: every text answers itself
    };
    const std::set<std::string> cancel = {"Abbrechen", "キャンセル", "cancel"};
    const std::set<std::string> completed = {"Wiederherstellung abgeschlossen", "復元が完了しました", "Recovery completed"};

    std::atomic<bool> stop{false};
    std::atomic<int> lookUps{0};
    std::atomic<int> strays{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            while (!stop) {
                if (cancel.count(TranslateText("cancel")) == 0) ++strays;
                if (completed.count(TranslateText("Recovery completed")) == 0) ++strays;
                lookUps += 2;
            }
        });
    }
    // Switch until every worker has had many chances to meet a switch.
    for (int change = 0; change < 3000 || lookUps < 20000; ++change) SetStringsTable(languages[change % languages.size()]);
    stop = true;
    for (std::thread& worker : workers) worker.join();
    SetStringsTable({});

    EXPECT_EQ(strays, 0);
}
