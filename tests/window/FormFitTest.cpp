// The window fitted to longer texts: a control widens within the room the
// design leaves, pushes its neighbour, and only then does the window grow;
// right-to-left languages mirror every place inside its parent.

#include <gtest/gtest.h>

#include "window/FormFit.h"

using namespace orvella;

namespace {

// The designed places of the controls the fit moves (the forms' own numbers).
const TPlaces kDesigned = {
    {"frmMain", {0, 0, 719, 458}},       {"Panel1", {0, 0, 719, 41}},          {"Panel7", {0, 41, 719, 1}},
    {"Panel9", {0, 42, 719, 1}},         {"PageControl1", {4, 49, 712, 384}},  {"sbMain", {0, 433, 719, 25}},
    {"Label13", {47, 24, 300, 14}},      {"cbb1", {538, 5, 177, 30}},          {"Label9", {3, 18, 693, 49}},
    {"chkShutdown", {345, 111, 351, 47}}, {"pnl2", {2, 131, 591, 97}},         {"pnl4", {0, 0, 160, 97}},
    {"Label6", {1, 8, 159, 24}},         {"Label3", {1, 36, 159, 24}},         {"Label5", {1, 64, 159, 24}},
    {"pnl3", {160, 0, 431, 97}},         {"lblRestoredCount", {0, 8, 140, 24}}, {"lblElapsedTime", {0, 36, 140, 24}},
    {"lblStatus", {0, 64, 431, 24}},     {"GroupBox1", {3, 56, 692, 112}},     {"chkCam", {16, 32, 660, 28}},
    {"grpSort", {3, 173, 692, 129}},     {"Label8", {32, 71, 660, 20}},
};

// Every place the design gives, but those named, which must be as stated.
void ExpectPlaces(const TFittedForm& fitted, const TPlaces& changed) {
    for (const auto& [name, designed] : kDesigned) {
        const auto found = changed.find(name);
        EXPECT_EQ(fitted.Places.at(name), found != changed.end() ? found->second : designed) << name;
    }
}

}  // namespace

TEST(FormFit, TextsThatFitTheDesignKeepEveryPlace) {
    const TFittedForm fitted = FitForm(kDesigned, {{"Label13", 120}, {"Label6", 130}, {"lblElapsedTime", 90},
                                                   {"chkShutdown", 351}, {"chkCam", 200}, {"Label8", 500}});
    ExpectPlaces(fitted, {});
    EXPECT_EQ(fitted.Width, 719);
    EXPECT_EQ(fitted.Height, 458);
}

TEST(FormFit, ALongerTextWidensItsControlAndGrowsTheWindowOnlyPastTheRoomLeft) {
    // The time field widens inside its block; the check box into the empty
    // part of its tab, up to 4 pixels from the edge (708 - 4 - 345 = 359).
    ExpectPlaces(FitForm(kDesigned, {{"lblElapsedTime", 230}, {"chkShutdown", 359}}),
                 {{"lblElapsedTime", {0, 36, 230, 24}}, {"lblRestoredCount", {0, 8, 230, 24}},
                  {"chkShutdown", {345, 111, 359, 47}}});

    // Ten pixels more and the window is ten pixels wider, with all that spans it.
    const TFittedForm wider = FitForm(kDesigned, {{"chkShutdown", 369}});
    EXPECT_EQ(wider.Width, 729);
    ExpectPlaces(wider, {{"frmMain", {0, 0, 729, 458}}, {"Panel1", {0, 0, 729, 41}}, {"Panel7", {0, 41, 729, 1}},
                         {"Panel9", {0, 42, 729, 1}}, {"PageControl1", {4, 49, 722, 384}}, {"sbMain", {0, 433, 729, 25}},
                         {"Label9", {3, 18, 703, 49}}, {"GroupBox1", {3, 56, 702, 112}}, {"grpSort", {3, 173, 702, 129}},
                         {"cbb1", {548, 5, 177, 30}}, {"chkShutdown", {345, 111, 369, 47}}});
}

TEST(FormFit, TheTaglinePushesTheLanguageSelectorAndTheCaptionColumnPushesTheValues) {
    // 47 + 600 + 4 = 651: the selector moves 113 pixels, and the window with it.
    const TFittedForm header = FitForm(kDesigned, {{"Label13", 600}});
    EXPECT_EQ(header.Width, 719 + 113);
    EXPECT_EQ(header.Places.at("Label13"), (TPlace{47, 24, 600, 14}));
    EXPECT_EQ(header.Places.at("cbb1"), (TPlace{651, 5, 177, 30}));

    // The widest caption sets the column; the values and the status line follow it.
    ExpectPlaces(FitForm(kDesigned, {{"Label6", 150}, {"Label3", 219}, {"Label5", 60}}),
                 {{"pnl4", {0, 0, 220, 97}}, {"Label6", {1, 8, 219, 24}}, {"Label3", {1, 36, 219, 24}},
                  {"Label5", {1, 64, 219, 24}}, {"pnl3", {220, 0, 431, 97}}, {"pnl2", {2, 131, 651, 97}}});
}

TEST(FormFit, RightToLeftMirrorsEachPlaceInsideItsParent) {
    const TFittedForm fitted = FitForm(kDesigned, {});
    const TPlaces mirrored = MirroredPlaces(fitted);
    const struct {
        const char* name;
        TPlace place;
    } cases[] = {
        {"frmMain", {0, 0, 719, 458}},         // the window stays where it is
        {"Panel1", {0, 0, 719, 41}},           // spans its parent
        {"cbb1", {4, 5, 177, 30}},             // 719 - 715
        {"Label13", {372, 24, 300, 14}},       // 719 - 347
        {"chkShutdown", {12, 111, 351, 47}},   // inside the page's display area, 708 wide
        {"pnl2", {115, 131, 591, 97}},
        {"pnl3", {0, 0, 431, 97}},             // inside pnl2: the values now on the left
        {"pnl4", {431, 0, 160, 97}},
        {"Label6", {0, 8, 159, 24}},           // 160 - 160
        {"chkCam", {16, 32, 660, 28}},         // inside the group box: 692 - 676
    };
    for (const auto& c : cases) EXPECT_EQ(mirrored.at(c.name), c.place) << c.name;
    EXPECT_EQ(Mirrored({10, 2, 30, 4}, 100), (TPlace{60, 2, 30, 4}));
}
