/*
 * Builds the user's locale and English language name from the platform, then turns them into a
 * pack identifier. It tries the stored choice first, then the locale's regional pack, then the
 * English name, each checked against the offered list.
 */
#include "i18n/LanguageChoice.h"

#include "base/TextCase.h"
#include "i18n/LanguageTables.h"
#include "platform/SystemLanguage.h"

namespace orvella {

TSystemLanguage CurrentSystemLanguage() { return {GetSystemLocaleName(), GetSystemLanguageName()}; }

std::string RegionalLanguageIdentifier(const std::string& localeName) {
    // The locale is split at its first underscore or hyphen, so "pt-br" gives language "pt" and
    // region "BR", whatever the case of either part; with no separator the region is empty.
    const size_t separator = localeName.find_first_of("_-");
    const std::string language = LowerCase(localeName.substr(0, separator));
    const std::string region = separator == std::string::npos ? "" : UpperCase(localeName.substr(separator + 1));
    if (language == "pt") return region == "BR" ? "PORTUGUESE_BRAZILIAN" : "PORTUGUESE_PORTUGAL";
    if (language == "nb" || language == "no") return "NORWAY_BOKMAL";
    if (language == "nn") return "NORWAY_NYNORSK";
    if (language == "zh" && (region == "CN" || region == "SG")) return "CHINESE_SIMPLIFIED";
    if (language == "af") return "AFRICAN";
    return "";
}

std::string ChooseLanguage(const std::string& stored, const TSystemLanguage& system, const TLanguageList& list) {
    // Example: with nothing stored and locale "de_DE", the regional lookup gives "" and the
    // English name "German" becomes the candidate "GERMAN".
    for (const std::string& candidate :
         {UpperCase(stored), RegionalLanguageIdentifier(system.LocaleName), UpperCase(system.EnglishName)})
        if (list.Contains(candidate)) return candidate;
    return kEnglish;
}

}  // namespace orvella
