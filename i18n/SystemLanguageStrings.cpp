/*
 * Chooses a language as on a first start, with no stored choice. It loads that pack's tables but
 * installs only the [strings] table for TranslateText.
 */
#include "i18n/SystemLanguageStrings.h"

#include "i18n/LanguageChoice.h"
#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"

namespace orvella {

std::string LoadSystemLanguageStrings() {
    const TLanguageTables tables = LoadLanguageTables(ChooseLanguage("", CurrentSystemLanguage(), LoadLanguageList()));
    SetStringsTable(tables.Strings);
    return tables.Identifier;
}

}  // namespace orvella
