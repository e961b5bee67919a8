/*
 * Turns a locale value from the environment into a bare locale name, and a locale name into the
 * English name of its language. NormalizeLocaleName strips the codeset and modifier and answers
 * empty for the C and POSIX locales. EnglishLanguageName takes the language part in front of "_"
 * or "-" and looks it up in a fixed table by exact code.
 */
#include "platform/SystemLanguage.h"

#include <string_view>

namespace orvella {

namespace {

struct TLanguageName {
    std::string_view Code;  // ISO 639-1, or 639-2/3 where a language has no two-letter code
    std::string_view Name;
};

// The names a Windows system gives these languages in English, so that the
// same name leads to the same language pack on every system.
constexpr TLanguageName kLanguageNames[] = {
    {"af", "Afrikaans"},   {"am", "Amharic"},    {"ar", "Arabic"},     {"az", "Azerbaijani"}, {"be", "Belarusian"},
    {"bg", "Bulgarian"},   {"bn", "Bangla"},     {"bs", "Bosnian"},    {"ca", "Catalan"},     {"cs", "Czech"},
    {"cy", "Welsh"},       {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},       {"en", "English"},
    {"eo", "Esperanto"},   {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},      {"fa", "Persian"},
    {"fi", "Finnish"},     {"fil", "Filipino"},  {"fr", "French"},     {"ga", "Irish"},       {"gl", "Galician"},
    {"gu", "Gujarati"},    {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},    {"hu", "Hungarian"},
    {"hy", "Armenian"},    {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},     {"ja", "Japanese"},
    {"ka", "Georgian"},    {"kk", "Kazakh"},     {"km", "Khmer"},      {"kn", "Kannada"},     {"ko", "Korean"},
    {"lt", "Lithuanian"},  {"lv", "Latvian"},    {"mk", "Macedonian"}, {"ml", "Malayalam"},   {"mn", "Mongolian"},
    {"mr", "Marathi"},     {"ms", "Malay"},      {"mt", "Maltese"},    {"nb", "Norwegian Bokmål"},
    {"ne", "Nepali"},      {"nl", "Dutch"},      {"nn", "Norwegian Nynorsk"},                 {"no", "Norwegian"},
    {"pa", "Punjabi"},     {"pl", "Polish"},     {"ps", "Pashto"},     {"pt", "Portuguese"},  {"ro", "Romanian"},
    {"ru", "Russian"},     {"si", "Sinhala"},    {"sk", "Slovak"},     {"sl", "Slovenian"},   {"sq", "Albanian"},
    {"sr", "Serbian"},     {"sv", "Swedish"},    {"sw", "Kiswahili"},  {"ta", "Tamil"},       {"te", "Telugu"},
    {"th", "Thai"},        {"tl", "Filipino"},   {"tr", "Turkish"},    {"uk", "Ukrainian"},   {"ur", "Urdu"},
    {"uz", "Uzbek"},       {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

}  // namespace

std::string NormalizeLocaleName(const std::string& localeValue) {
    // "de_DE.UTF-8@euro" keeps "de_DE"; a value with neither "." nor "@" gets npos and is kept
    // whole.
    const std::string name = localeValue.substr(0, localeValue.find_first_of(".@"));
    // C and POSIX name no language, so they answer empty just like an unset value.
    if (name.empty() || name == "C" || name == "POSIX") return "";
    return name;
}

std::string EnglishLanguageName(const std::string& localeName) {
    // "pt_BR" and "pt-BR" both give "pt"; a name without a separator is used whole, so "fil"
    // matches its own entry, while "DE" matches nothing because the comparison is case-sensitive.
    const std::string_view code = std::string_view(localeName).substr(0, localeName.find_first_of("_-"));
    // Scanned in order and the first match wins; "fil" and "tl" both lead to Filipino.
    for (const TLanguageName& language : kLanguageNames)
        if (language.Code == code) return std::string(language.Name);
    // Also answers empty for an empty name.
    return "";
}

}  // namespace orvella
