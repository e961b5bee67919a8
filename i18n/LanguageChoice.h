#pragma once
// Which language the program speaks: the one stored in the settings when it
// is offered, else the user's own language when that is offered, else English.

#include <string>

#include "i18n/LanguageList.h"

namespace orvella {

// The user's language as the system gives it.
struct TSystemLanguage {
    std::string LocaleName;   // "pt_BR", "de"; empty when the system names none
    std::string EnglishName;  // "Portuguese", "German"; empty when unknown
};

// The user's language of this run (platform/SystemLanguage.h).
TSystemLanguage CurrentSystemLanguage();

// The pack for a locale whose language has packs by region, or whose pack
// identifier is not its English name: pt_BR → PORTUGUESE_BRAZILIAN, pt and
// pt_PT (and Portuguese of other regions) → PORTUGUESE_PORTUGAL, nb and no →
// NORWAY_BOKMAL, nn → NORWAY_NYNORSK, zh_CN and zh_SG → CHINESE_SIMPLIFIED,
// af → AFRICAN. Empty for every other locale.
std::string RegionalLanguageIdentifier(const std::string& localeName);

// The identifier to apply: stored in upper case when list offers it; else
// the system language's regional pack, then its English name in upper case,
// when list offers it; else ENGLISH.
std::string ChooseLanguage(const std::string& stored, const TSystemLanguage& system, const TLanguageList& list);

}  // namespace orvella
