/*
 * Checks that WithMnemonics marks in each caption a letter that no earlier caption has taken, that
 * WithoutMnemonic undoes each mark, and which letter MnemonicLetter reports.
 */
#include <gtest/gtest.h>

#include "window/Mnemonics.h"

using namespace orvella;

TEST(Mnemonics, EachCaptionTakesItsFirstFreeLetter) {
    // "Far" loses F to "Find my Pictures" and takes &a. "F" has no letter left and stays unmarked,
    // as does "...". The caption's own '&' in "Tom & Jerry" is doubled, so it is not read as a
    // mark.
    const std::vector<std::string> captions = {"Find my Pictures", "Turn off computer", "Settings", "Far",
                                               "F", "Tom & Jerry", "中文", "...", "写真"};
    const std::vector<std::string> marked = {"&Find my Pictures", "&Turn off computer", "&Settings", "F&ar",
                                             "F", "T&om && Jerry", "&中文", "...", "&写真"};
    EXPECT_EQ(WithMnemonics(captions), marked);
    for (size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(WithoutMnemonic(marked[i]), captions[i]) << marked[i];

    // The letter a key press is matched against: Latin in lower case, past a caption's own '&'.
    const std::vector<std::string> letters = {"f", "t", "s", "a", "", "o", "中", "", "写"};
    for (size_t i = 0; i < marked.size(); ++i) EXPECT_EQ(MnemonicLetter(marked[i]), letters[i]) << marked[i];
}
