/*
 * ASCII-only case folding and comparison: the two helpers map one byte each, and SameText checks
 * the lengths first, then compares byte by byte after lowering, so "Key" and "KEY" match.
 */
#include "base/TextCase.h"

namespace orvella {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Works on its own by-value parameter and returns it.
std::string LowerCase(std::string text) {
    for (char& c : text) c = LowerAscii(c);
    return text;
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = UpperAscii(c);
    return text;
}

}  // namespace orvella
