/*
 * Builds the selector's list in two passes. The first keeps the catalogue entries that pass the
 * acceptance text; the second opens each kept pack to read its display name, so Names stays
 * index-aligned with Identifiers.
 */
#include "i18n/LanguageList.h"

#include "base/TextCase.h"
#include "i18n/LanguagePack.h"

namespace orvella {

bool IsAcceptedLanguage(std::string_view entry) {
    return !entry.empty() && AcceptedLanguages.find(entry) != std::string_view::npos;
}

int TLanguageList::IndexOf(std::string_view identifier) const {
    for (size_t i = 0; i < Identifiers.size(); ++i)
        if (SameText(Identifiers[i], identifier)) return static_cast<int>(i);
    return -1;
}

TLanguageList LoadLanguageList(const std::vector<std::string>& catalogue, const TPackOpener& openPack) {
    TLanguageList list;
    for (const std::string& entry : catalogue)
        if (IsAcceptedLanguage(entry)) list.Identifiers.push_back(entry);
    for (const std::string& identifier : list.Identifiers)
        list.Names.push_back(openPack(identifier).ReadString("main", "Name", ""));
    return list;
}

TLanguageList LoadLanguageList() { return LoadLanguageList(ReadLanguageCatalogue(), OpenLanguagePack); }

}  // namespace orvella
