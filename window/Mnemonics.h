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

}  // namespace orvella
