#include "i18n/TranslateText.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/TextCase.h"

namespace orvella {

namespace {

using TFoldedTable = std::map<std::string, std::string>;  // keys in lower case

std::shared_mutex g_tableLock;
std::shared_ptr<const TFoldedTable> g_strings = std::make_shared<TFoldedTable>();

}  // namespace

std::string TranslateText(const std::string& text) {
    const std::string key = LowerCase(text);
    std::shared_lock<std::shared_mutex> lock(g_tableLock);
    const auto found = g_strings->find(key);
    return found == g_strings->end() ? text : found->second;
}

void SetStringsTable(const TTextTable& table) {
    auto folded = std::make_shared<TFoldedTable>();
    for (const TTextLine& line : table) folded->emplace(LowerCase(line.Name), line.Value);  // the first of two equal names answers
    std::shared_ptr<const TFoldedTable> previous = std::move(folded);
    {
        std::unique_lock<std::shared_mutex> lock(g_tableLock);
        g_strings.swap(previous);
    }
    // previous now holds the replaced table; it is freed here, outside the
    // lock, so no look-up waits for that.
}

}  // namespace orvella
