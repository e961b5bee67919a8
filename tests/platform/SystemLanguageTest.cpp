/*
 * Tests that the system locale comes from the first non-empty of LC_ALL, LC_MESSAGES and LANG,
 * with the encoding and @modifier cut off, and that C and POSIX give none; it also checks the
 * English names of language codes. LocaleEnvironment sets the three variables for one case and
 * restores them when it goes out of scope, so no case leaks into the next or into later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/SystemLanguage.h"

using namespace orvella;

namespace {

// Sets the three locale variables for one case and puts the old ones back.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
        for (size_t i = 0; i < 3; ++i) {
            // The old values are saved before any Set call changes them.
            const char* old = std::getenv(kNames[i]);
            // An optional keeps "unset" apart from "set to empty", so the destructor can bring
            // either back.
            saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        Set(0, lcAll);
        Set(1, lcMessages);
        Set(2, lang);
    }
    ~LocaleEnvironment() {
        // A variable that was unset before is removed again rather than set to an empty string.
        for (size_t i = 0; i < 3; ++i) Set(i, saved_[i] ? saved_[i]->c_str() : nullptr);
    }

private:
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    static void Set(size_t i, const char* value) {
        if (value) setenv(kNames[i], value, 1);
        else unsetenv(kNames[i]);
    }
    std::optional<std::string> saved_[3];
};

}  // namespace

TEST(SystemLanguage, TheFirstLocaleVariableSetDecides) {
    // An empty value counts as unset, so "" for LC_ALL and LC_MESSAGES falls through to LANG.
    // "sr_RS@latin" loses its modifier and "ja_JP.eucJP" its encoding.
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* locale;
        const char* name;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE", "German"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR", "French"},
        {"pt_BR.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "pt_BR", "Portuguese"},
        {"", "", "ja_JP.eucJP", "ja_JP", "Japanese"},  // set but empty counts as not set
        {"C", nullptr, "de_DE.UTF-8", "", ""},         // C names no language: English follows
        {"C.UTF-8", nullptr, "de_DE.UTF-8", "", ""},
        {nullptr, "POSIX", "ko_KR.UTF-8", "", ""},
        {nullptr, nullptr, "sr_RS@latin", "sr_RS", "Serbian"},
        {nullptr, nullptr, "nb_NO.UTF-8", "nb_NO", "Norwegian Bokmål"},
        {nullptr, nullptr, "tlh_QO.UTF-8", "tlh_QO", ""},  // a language we know no name for
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        LocaleEnvironment environment(c.lcAll, c.lcMessages, c.lang);
        EXPECT_EQ(GetSystemLocaleName(), c.locale) << c.lang;
        EXPECT_EQ(GetSystemLanguageName(), c.name) << c.lang;
    }
}

TEST(SystemLanguage, EnglishNamesOfTheLanguagesWithPacks) {
    // Only the language part decides: zh_TW gives Chinese and "es-MX" with a hyphen gives Spanish.
    // An empty, one-letter or three-letter code gives no name.
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {{"de", "German"},   {"ru_RU", "Russian"}, {"zh_TW", "Chinese"},   {"ms_MY", "Malay"},
                 {"ml_IN", "Malayalam"}, {"es-MX", "Spanish"}, {"af_ZA", "Afrikaans"}, {"tr_TR", "Turkish"},
                 {"", ""},           {"d", ""},            {"deu", ""}};
    for (const auto& c : cases) EXPECT_EQ(EnglishLanguageName(c.locale), c.name) << c.locale;
}
