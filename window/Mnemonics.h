#pragma once
// Alt+letter shortcuts for the window's buttons, check boxes and tabs, in
// whatever language their captions are.

#include <string>
#include <vector>

namespace orvella {

// Each caption marked with '&' before its first letter or digit that no
// caption before it took (Latin letters alike in either case); a '&' of the
// caption's own is doubled, and a caption without a free letter gets no mark.
std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions);

// The caption as written, without its mark ("&&" is one '&').
std::string WithoutMnemonic(const std::string& marked);

// The letter a caption is marked with, as WithMnemonics compares letters (a
// Latin letter in lower case, any other character as its UTF-8 bytes);
// empty when the caption has no mark.
std::string MnemonicLetter(const std::string& marked);

// The controls that get a mark, in the order in which they claim letters:
// the tabs, the start button, the check boxes.
const std::vector<std::string>& MnemonicControlNames();

}  // namespace orvella
