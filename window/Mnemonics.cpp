/*
 * Gives each caption in a list a keyboard mnemonic by putting '&' before the first letter, digit
 * or non-ASCII character that no earlier caption has taken. ASCII letters are compared without
 * regard to case, and the caption's own '&' is doubled. MnemonicLetter reads the marked letter
 * back, WithoutMnemonic removes the markers, and MnemonicControlNames holds a fixed list of nine
 * control names.
 */
#include "window/Mnemonics.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace orvella {

namespace {

// The length of the UTF-8 sequence that starts with lead.
size_t SequenceLength(unsigned char lead) {
    // Bytes 110xxxxx, 1110xxxx and 11110xxx start 2-, 3- and 4-byte sequences; a continuation byte
    // or invalid byte counts as length 1.
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::vector<std::string> WithMnemonics(const std::vector<std::string>& captions) {
    std::set<std::string> taken;
    std::vector<std::string> marked;
    for (const std::string& caption : captions) {
        std::string out;
        bool placed = false;
        for (size_t i = 0; i < caption.size();) {
            const auto lead = static_cast<unsigned char>(caption[i]);
            // Clamped so that a sequence cut short at the caption's end never reads past it.
            const size_t length = std::min(SequenceLength(lead), caption.size() - i);
            std::string letter = caption.substr(i, length);
            const bool usable = lead >= 0x80 || std::isalnum(lead);
            if (lead < 0x80) letter = static_cast<char>(std::tolower(lead));
            // Captions "Open", "Options" become "&Open", "O&ptions", since 'o' is already taken. A
            // caption with no free character gets no '&'.
            if (!placed && usable && taken.insert(letter).second) {
                out += '&';
                placed = true;
            }
            out += caption[i] == '&' ? std::string("&&") : caption.substr(i, length);
            i += length;
        }
        marked.push_back(out);
    }
    return marked;
}

std::string MnemonicLetter(const std::string& marked) {
    for (size_t i = 0; i + 1 < marked.size(); ++i) {
        if (marked[i] != '&') continue;
        const auto lead = static_cast<unsigned char>(marked[i + 1]);
        if (lead == '&') {
            ++i;  // a '&' of the caption's own
            continue;
        }
        if (lead < 0x80) return std::string(1, static_cast<char>(std::tolower(lead)));
        // A non-ASCII letter comes back as its whole byte sequence, with its case unchanged.
        return marked.substr(i + 1, std::min(SequenceLength(lead), marked.size() - i - 1));
    }
    return {};
}

const std::vector<std::string>& MnemonicControlNames() {
    static const std::vector<std::string> names = {"TabSheet1", "TabSheet2", "TabSheet5", "btnRecover", "chkShutdown",
                                                   "chkCam",    "chkApp",    "chkDeep",   "chkOtherKinds"};
    return names;
}

std::string WithoutMnemonic(const std::string& marked) {
    std::string plain;
    for (size_t i = 0; i < marked.size(); ++i) {
        // "&&" becomes "&" and "&Open" becomes "Open"; a lone '&' at the end is kept.
        if (marked[i] == '&' && i + 1 < marked.size()) ++i;
        plain += marked[i];
    }
    return plain;
}

}  // namespace orvella
