#include "i18n/TranslateText.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>

namespace orvella {

namespace {

std::string FoldCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::shared_mutex g_tableLock;
std::map<std::string, std::string> g_strings;  // keys case-folded

}  // namespace

std::string TranslateText(const std::string& text) {
    std::shared_lock<std::shared_mutex> lock(g_tableLock);
    if (g_strings.empty()) return text;
    const auto found = g_strings.find(FoldCase(text));
    return found == g_strings.end() ? text : found->second;
}

void SetStringsTable(const std::map<std::string, std::string>& table) {
    std::map<std::string, std::string> folded;
    for (const auto& [key, value] : table) folded.emplace(FoldCase(key), value);  // first of two equal keys wins
    std::unique_lock<std::shared_mutex> lock(g_tableLock);
    g_strings = std::move(folded);
}

}  // namespace orvella
