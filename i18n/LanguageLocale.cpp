/*
 * Maps a pack identifier to a locale through a fixed table that is built once. The identifier is
 * upper-cased before the lookup, so "german" and "German" both give "de".
 */
#include "i18n/LanguageLocale.h"

#include <map>

#include "base/TextCase.h"

namespace orvella {

std::string LanguageLocale(const std::string& identifier) {
    // This function-local static is initialised once, under the C++ rules for such statics, and
    // shared by every later call. It covers more identifiers than AcceptedLanguages offers, such
    // as CHINESE_TRADITIONAL and UKRAINIAN.
    static const std::map<std::string, std::string> locales = {
        {"AFRICAN", "af"},          {"ALBANIAN", "sq"},       {"ARABIC", "ar"},
        {"BANGLA", "bn"},           {"BELARUSIAN", "be"},     {"BULGARIAN", "bg"},
        {"CATALAN", "ca"},          {"CHINESE_SIMPLIFIED", "zh_CN"}, {"CHINESE_TRADITIONAL", "zh_TW"},
        {"CROATIAN", "hr"},         {"CZECH", "cs"},          {"DANISH", "da"},
        {"DUTCH", "nl"},            {"ENGLISH", "en"},        {"ESTONIAN", "et"},
        {"FINNISH", "fi"},          {"FRENCH", "fr"},         {"GERMAN", "de"},
        {"GREEK", "el"},            {"GUJARATI", "gu"},       {"HEBREW", "he"},
        {"HINDI", "hi"},            {"HUNGARIAN", "hu"},      {"ICELAND", "is"},
        {"INDONESIAN", "id"},       {"ITALIAN", "it"},        {"JAPANESE", "ja"},
        {"KOREAN", "ko"},           {"LATVIAN", "lv"},        {"LITHUANIAN", "lt"},
        {"MALAY", "ms"},            {"MALAYALAM", "ml"},      {"NORWAY_BOKMAL", "nb"},
        {"NORWAY_NYNORSK", "nn"},   {"PERSIAN", "fa"},        {"POLISH", "pl"},
        {"PORTUGUESE_BRAZILIAN", "pt_BR"}, {"PORTUGUESE_PORTUGAL", "pt_PT"}, {"PUNJABI", "pa"},
        {"ROMANIAN", "ro"},         {"RUSSIAN", "ru"},        {"SERBIAN", "sr"},
        {"SLOVAK", "sk"},           {"SLOVENIAN", "sl"},      {"SPANISH", "es"},
        {"SWEDISH", "sv"},          {"TAGALOG", "tl"},        {"TAMIL", "ta"},
        {"THAI", "th"},             {"TURKISH", "tr"},        {"UKRAINIAN", "uk"},
        {"URDU", "ur"},             {"UZBEK", "uz"},          {"VIETNAMESE", "vi"},
    };
    const auto found = locales.find(UpperCase(identifier));
    // Any identifier missing from the table, the empty text included, gives an empty locale rather
    // than a default such as "en".
    return found != locales.end() ? found->second : std::string();
}

}  // namespace orvella
