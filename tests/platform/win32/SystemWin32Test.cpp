// The program's place, its settings, its privileges and the user's language
// as Windows gives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "base/Exceptions.h"
#include "base/SystemFile.h"
#include "platform/Privilege.h"
#include "platform/ProgramFile.h"
#include "platform/SettingsLocation.h"
#include "platform/SystemLanguage.h"
#include "platform/win32/WideText.h"
#include "support/TestFolder.h"

using namespace orvella;
using orvella::test::FreshTestFolder;
namespace fs = std::filesystem;

TEST(ProgramFileWin32, IsThisTestProgram) {
    const std::string file = ProgramFile();
    EXPECT_EQ(PathFromUtf8(file).filename(), "platform_tests.exe");
    EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(file)));
    EXPECT_EQ(ProgramFolder() + "platform_tests.exe", file);
    EXPECT_TRUE(ProgramFolder().ends_with("\\"));
}

TEST(SettingsLocationWin32, BesideTheProgramWhereAFileCanBeMadeElseInTheUsersFolder) {
    const fs::path dir = FreshTestFolder("orvella_settings");
    const std::string portable = Utf8FromPath(dir) + "\\";
    const std::string gone = Utf8FromPath(dir / "gone") + "\\";
    const std::string appData = Utf8FromPath(dir / "AppData");
    fs::create_directories(dir / "AppData");
    EXPECT_EQ(SettingsFileName({portable, appData, ""}), portable + "settings.ini");
    EXPECT_EQ(SettingsFileName({gone, appData, ""}), appData + "\\Orvella\\settings.ini");
    EXPECT_TRUE(fs::is_directory(dir / "AppData" / "Orvella")) << "made for the first write";
    EXPECT_EQ(UserSettingsFileName({portable, appData, ""}), appData + "\\Orvella\\settings.ini");
    EXPECT_EQ(SettingsFileName({gone, "", Utf8FromPath(dir)}), Utf8FromPath(dir) + "\\AppData\\Roaming\\Orvella\\settings.ini");
    fs::remove_all(dir);
}

TEST(PrivilegeWin32, AKnownPrivilegeIsSwitchedAndAnUnknownOneNamesTheSystemsError) {
    bool wasEnabled = false;
    EXPECT_EQ(SetProcessPrivilege("SeShutdownPrivilege", true, wasEnabled), 0u);
    bool stillEnabled = false;
    EXPECT_EQ(SetProcessPrivilege("SeShutdownPrivilege", true, stillEnabled), 0u);
    EXPECT_TRUE(stillEnabled) << "switched on by the first call";
    EXPECT_EQ(SetProcessPrivilege("SeShutdownPrivilege", wasEnabled, stillEnabled), 0u);  // as it was
    EXPECT_EQ(SetProcessPrivilege("SeNoSuchPrivilege", true, wasEnabled), static_cast<unsigned>(ERROR_NO_SUCH_PRIVILEGE));
}

TEST(SystemErrorWin32, TextsComeFromTheSystemInUtf8WithoutALineBreak) {
    const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(SystemErrorText(ERROR_FILE_NOT_FOUND), SystemErrorText(ERROR_ACCESS_DENIED));
}

// Our table of English language names follows the names Windows gives; the
// system's own answer for each locale is the proof. (Chinese is left out:
// systems differ in naming its script along with it, and the program picks
// the Chinese packs by region before it looks at the name.)
TEST(SystemLanguageWin32, TheTableNamesEachLanguageAsTheSystemDoes) {
    for (const char* locale : {"de-DE", "fr-FR", "ru-RU", "pt-BR", "ja-JP", "tr-TR", "pl-PL", "nl-NL",
                               "sv-SE", "es-ES", "it-IT", "cs-CZ", "el-GR", "hu-HU", "ko-KR", "uk-UA", "fi-FI",
                               "da-DK", "ar-SA", "he-IL", "vi-VN", "id-ID", "ms-MY", "af-ZA", "en-US"}) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        ASSERT_GT(GetLocaleInfoEx(WideFromUtf8(locale).c_str(), LOCALE_SENGLISHLANGUAGENAME, name,
                                  LOCALE_NAME_MAX_LENGTH),
                  0)
            << locale;
        EXPECT_EQ(EnglishLanguageName(locale), Utf8FromWide(name, LOCALE_NAME_MAX_LENGTH)) << locale;
    }
    // The user's language, asked the designed way, agrees with the table.
    EXPECT_EQ(GetSystemLanguageName(), EnglishLanguageName(GetSystemLocaleName())) << GetSystemLocaleName();
    EXPECT_EQ(GetSystemLocaleName().find('-'), std::string::npos) << "ll_RR, as on every system";
}
