// The packs as files: every pack against the English one, and the bytes
// of each in the pack format.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/TextCase.h"
#include "base/TextEncoding.h"
#include "i18n/EmbeddedResources.h"
#include "i18n/LanguageLocale.h"
#include "i18n/LanguagePack.h"
#include "i18n/LanguageTables.h"

using namespace orvella;

namespace {

// This is the full catalogue in its expected order, alphabetical by identifier. It is both the
// content of the LANGUAGES resource and the order the embedded pack resources must follow, and it
// holds more packs than the offered list.
const std::vector<std::string> kCatalogue = {
    "AFRICAN", "ALBANIAN", "ARABIC", "BANGLA", "BELARUSIAN", "BULGARIAN", "CATALAN", "CHINESE_SIMPLIFIED",
    "CHINESE_TRADITIONAL", "CROATIAN", "CZECH", "DANISH", "DUTCH", "ENGLISH", "ESTONIAN", "FINNISH", "FRENCH",
    "GERMAN", "GREEK", "GUJARATI", "HEBREW", "HINDI", "HUNGARIAN", "ICELAND", "INDONESIAN", "ITALIAN", "JAPANESE",
    "KOREAN", "LATVIAN", "LITHUANIAN", "MALAY", "MALAYALAM", "NORWAY_BOKMAL", "NORWAY_NYNORSK", "PERSIAN", "POLISH",
    "PORTUGUESE_BRAZILIAN", "PORTUGUESE_PORTUGAL", "PUNJABI", "ROMANIAN", "RUSSIAN", "SERBIAN", "SLOVAK", "SLOVENIAN",
    "SPANISH", "SWEDISH", "TAGALOG", "TAMIL", "THAI", "TURKISH", "UKRAINIAN", "URDU", "UZBEK", "VIETNAMESE"};

// The four sections in the order every pack writes them.
const char* const kSections[] = {"main", "captions", "hints", "strings"};

// A missing resource reads as the empty string, so the byte checks fail on it instead of
// dereferencing an empty optional.
std::string Resource(const std::string& name) {
    const auto bytes = FindEmbeddedResource(name);
    return bytes ? std::string(*bytes) : std::string();
}

// Returns the keys of a section in file order, with values dropped. Comparing these vectors checks
// both the set of keys and their order.
std::vector<std::string> Names(const TMemIniFile& pack, const char* section) {
    std::vector<std::string> names;
    for (const auto& [name, value] : pack.ReadSectionValues(section)) names.push_back(name);
    return names;
}

// Counts non-overlapping occurrences by resuming after each match. In CR LF CR LF CR LF, the
// blank-line pair is counted once.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A well-formed UTF-8 text: no stray continuation bytes, no overlong forms,
// no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& text) {
    // Walks the text one encoded character at a time, advancing i by the length of each sequence.
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t code = 0;
        // The lead byte fixes the sequence length and keeps its payload bits. Continuation bytes
        // (10xxxxxx) and bytes from 0xF8 up cannot start a sequence.
        if (lead < 0x80) length = 1, code = lead;
        else if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07;
        else return false;
        // A sequence cut off by the end of the text is rejected.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte must be 10xxxxxx and adds six bits to the code point.
            code = code << 6 | (next & 0x3F);
        }
        // This is the smallest code point each length may encode; a longer form is overlong. For
        // example, C0 80 decodes to 0, which is below 0x80, so it fails.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

// The LANGUAGES resource must be exactly the catalogue lines, and ReadLanguageCatalogue must
// return them unchanged.
TEST(Catalogue, ListsTheFiftyFourPacksInOrderAsAsciiLinesEndedByCrLf) {
    const std::string bytes = Resource("LANGUAGES");
    std::string expected;
    for (const std::string& identifier : kCatalogue) expected += identifier + "\r\n";
    EXPECT_EQ(bytes, expected) << "no byte-order mark, CR LF after every line, nothing else";
    EXPECT_EQ(ReadLanguageCatalogue(), kCatalogue);
}

// Apart from LANGUAGES, the embedded resources are exactly the catalogue's packs, in catalogue
// order.
TEST(Catalogue, EveryResourceIsTheCatalogueOrAPackItLists) {
    std::vector<std::string> packs;
    for (const TEmbeddedResource& resource : EmbeddedResources())
        if (std::string(resource.Name) != "LANGUAGES") packs.push_back(resource.Name);
    EXPECT_EQ(packs, kCatalogue);
    // An unknown identifier throws instead of giving an empty pack.
    EXPECT_THROW(OpenLanguagePack("KLINGON"), EResNotFound);
    EXPECT_THROW(OpenLanguagePack("german"), EResNotFound) << "resources are found by their exact name";
}

TEST(Packs, AreUtf8WithAMarkAndCrLfWithTheFourSectionsInOrder) {
    for (const std::string& identifier : kCatalogue) {
        SCOPED_TRACE(identifier);
        const std::string bytes = Resource(identifier);
        // ASSERT returns from the test body, so the first pack without the byte-order mark ends
        // the whole test.
        ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
        EXPECT_TRUE(IsUtf8(bytes));
        // Equal counts mean every line feed follows a carriage return. Together with the next
        // check, this means every line ends in CR LF and in nothing else.
        EXPECT_EQ(Count(bytes, "\n"), Count(bytes, "\r\n")) << "a line feed without its carriage return";
        EXPECT_EQ(Count(bytes, "\r"), Count(bytes, "\r\n")) << "a carriage return without its line feed";
        EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF[main]\r\n"));
        // The last line ends in one CR LF, with no blank line after it.
        EXPECT_TRUE(bytes.ends_with("\r\n") && !bytes.ends_with("\r\n\r\n"));
        // One empty line before each further section, and nowhere else.
        size_t previous = 0;
        // Each later section must start after the previous one, with a blank line before it;
        // previous tracks the last position found.
        for (const char* section : {"\r\n\r\n[captions]\r\n", "\r\n\r\n[hints]\r\n", "\r\n\r\n[strings]\r\n"}) {
            const size_t at = bytes.find(section);
            EXPECT_NE(at, std::string::npos) << section;
            EXPECT_GT(at, previous) << section;
            previous = at;
        }
        // Three CR LF CR LF pairs in all means the blank lines before captions, hints and strings
        // are the only ones.
        EXPECT_EQ(Count(bytes, "\r\n\r\n"), 3u);
    }
}

// Every pack must use the English keys in the English order in all four sections. Every raw line
// of a section must hold =, since a line without = is dropped from the tables.
TEST(Packs, CarryExactlyTheEnglishKeysInEachSection) {
    const TMemIniFile english = OpenLanguagePack("ENGLISH");
    for (const std::string& identifier : kCatalogue) {
        SCOPED_TRACE(identifier);
        const TMemIniFile pack = OpenLanguagePack(identifier);
        for (const char* section : kSections) {
            EXPECT_EQ(Names(pack, section), Names(english, section)) << section;
            for (const std::string& line : pack.ReadSectionLines(section))
                EXPECT_NE(line.find('='), std::string::npos) << section << ": " << line;
        }
    }
}

// Only lblStatus may be empty, in every section of every pack. In strings the key is the English
// text, so its % and %d counts must stay the same in the translation.
TEST(Packs, NoValueIsEmptyButTheStatusLabelsAndEveryPlaceholderIsKept) {
    for (const std::string& identifier : kCatalogue) {
        SCOPED_TRACE(identifier);
        const TMemIniFile pack = OpenLanguagePack(identifier);
        for (const char* section : kSections)
            for (const auto& [name, value] : pack.ReadSectionValues(section))
                EXPECT_EQ(value.empty(), name == "lblStatus") << section << ": " << name;
        for (const auto& [english, translation] : pack.ReadSectionValues("strings")) {
            EXPECT_EQ(Count(translation, "%d"), Count(english, "%d")) << english << " = " << translation;
            // Counting every % as well as %d also holds other format specifiers and literal
            // percent signs to the English count.
            EXPECT_EQ(Count(translation, "%"), Count(english, "%")) << english << " = " << translation;
        }
    }
}

TEST(Packs, TheEnglishPackHoldsTheProgramsTexts) {
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    const TMemIniFile english = OpenLanguagePack("ENGLISH");
    // This is the English pack's full content, pair by pair and in order, so any change to an
    // interface text must be made here as well.
    EXPECT_EQ(english.ReadSectionValues("main"),
              (TPairs{{"Name", "English"}, {"Orientation", "LTR"}, {"Font", "Arial Unicode MS"}, {"Backup", "Arial"},
                      {"Scale", "doNotScale"}}));
    EXPECT_EQ(english.ReadSectionValues("captions"),
              (TPairs{{"Label13", "Get lost pictures back."},
                      {"TabSheet5", "About"},
                      {"Label8", "Orvella only reads the drive it scans and never writes to it."},
                      {"btnShowChangelog", "Show changelog"},
                      {"TabSheet2", "Settings"},
                      {"GroupBox2", "General settings"},
                      {"GroupBox1", "Only recover pictures made by:"},
                      {"chkCam", "a Cam / Phone"},
                      {"chkApp", "a Graphic Software"},
                      {"grpSort", "Sort pictures into folders:"},
                      {"grpSort_items_1", "Don't sort"},
                      {"grpSort_items_2", "Sort by Day"},
                      {"grpSort_items_3", "Sort by Month"},
                      {"grpSort_items_4", "Sort by Year"},
                      {"Label7", "Customize program settings."},
                      {"Label4", "Program Settings"},
                      {"TabSheet1", "Recovery"},
                      {"chkShutdown", "Turn off computer when finished"},
                      {"btnRecover", "Find my Pictures"},
                      {"Label12", "Get lost pictures back."},
                      {"Label11", "Recover pictures"},
                      {"lblStatus", ""},
                      {"Label5", "Status:"},
                      {"Label3", "Time remaining:"},
                      {"Label9", "Select the Drive where your Pictures were lost:"},
                      {"Label6", "Pictures found:"},
                      {"chkDeep", "Thorough search: put together pictures stored in pieces (slower)"},
                      {"chkOtherKinds", "Also find camera RAW and HEIC pictures"}}));
    EXPECT_EQ(english.ReadSectionValues("hints"),
              (TPairs{{"btnShowChangelog", "Show the changelog"},
                      {"lbl3", "Click to visit our website"},
                      {"chkCam", "Only recover pictures, created by a Digicam"},
                      {"chkApp", "Only recover pictures, created or edited by a editing software"},
                      {"img4", "Click to learn what recovery filters do and how to use them"},
                      {"img2", "Click to learn how to use options to get different restoring results"},
                      {"chkShutdown", "Turns off the PC when Orvella finished recovering your pictures..."},
                      {"btnRecover", "Start recovery"},
                      {"cbbRecoverDrive", "Select a drive to recover"},
                      {"lbl1", "Click to visit our Website!"},
                      {"chkDeep", "Checks every picture by decoding it, puts pictures stored in pieces back together "
                                  "and saves cut-off pictures in the Partial folder"},
                      {"chkOtherKinds", "Also looks for the RAW files of cameras (CR2, CR3, NEF, ARW, DNG, ORF, RW2, PEF, RAF) "
                                        "and the HEIC pictures of phones"},
                      {"cbb1", "Language"},
                      {"pbMainProgress", "Search progress"}}));
    // The texts the program has always shown come first, in their order; the newer ones follow.
    const std::vector<std::string> firstTexts = {"No internet connection!",
                                               "Checking for updates...",
                                               "Restarting",
                                               "Already up to date",
                                               "Updating",
                                               "Update completed",
                                               "Recovery failed",
                                               "Recovery completed",
                                               "Recovering...",
                                               "Find my Pictures",
                                               "Operation aborted.",
                                               "Please insert a disk. The drive is empty!",
                                               "Important notice.",
                                               "Please check the disk. The drive can't be read!",
                                               "Aborting recovery operation...",
                                               "Cancel",
                                               "Estimating...",
                                               "Please select a folder on a different drive!",
                                               "You can't save the files to the same drive they get recovered from.",
                                               "Select a folder to save the restored images."};
    const std::vector<std::string> strings = Names(english, "strings");
    // Guards the slice below, so that strings.begin() plus firstTexts.size() cannot pass the end.
    ASSERT_GE(strings.size(), firstTexts.size());
    EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.begin() + firstTexts.size()), firstTexts);
}

// Every non-empty English text of captions, hints and strings must differ in each other pack,
// except the words listed as shared.
TEST(Packs, NoTextIsLeftInEnglish) {
    // Words that these languages share with English, as they write them.
    const std::vector<std::string> sharedWords = {"Status:"};
    const TMemIniFile english = OpenLanguagePack("ENGLISH");
    for (const std::string& identifier : kCatalogue) {
        if (identifier == "ENGLISH") continue;
        const TMemIniFile pack = OpenLanguagePack(identifier);
        for (const char* section : {"captions", "hints", "strings"})
            for (const auto& [name, value] : english.ReadSectionValues(section)) {
                // A key missing from the pack reads as empty, which differs from the English text.
                // Missing keys are caught by the key test instead.
                const std::string translation = pack.ReadString(section, name, "");
                if (value.empty() || std::find(sharedWords.begin(), sharedWords.end(), value) != sharedWords.end()) continue;
                EXPECT_NE(translation, value) << identifier << " [" << section << "] " << name;
            }
    }
}

// In the English pack each strings key equals its value, so the keys are the English texts that
// lookups are made by.
TEST(Packs, TheEnglishStringsTranslateToThemselves) {
    const TMemIniFile english = OpenLanguagePack("ENGLISH");
    for (const auto& [key, value] : english.ReadSectionValues("strings")) EXPECT_EQ(key, value);
}

TEST(Packs, NoTwoStringsDifferOnlyInLetterCase) {
    // TranslateText ignores letter case and the first line answers: of two
    // such keys the later one would never be shown.
    std::vector<std::string> folded;
    // Keys are folded to lower case and sorted, so any two that differ only in case end up next to
    // each other.
    for (const std::string& key : Names(OpenLanguagePack("ENGLISH"), "strings")) folded.push_back(LowerCase(key));
    std::sort(folded.begin(), folded.end());
    // The message lambda runs the search again to name the repeated key, and gives an empty string
    // when there is none.
    EXPECT_EQ(std::adjacent_find(folded.begin(), folded.end()), folded.end()) << "twice: " << [&] {
        const auto twice = std::adjacent_find(folded.begin(), folded.end());
        return twice == folded.end() ? std::string() : *twice;
    }();
}

// The main section is fixed per language: the five keys in order, a non-empty Name, RTL only for
// the four right-to-left languages, the same two fonts everywhere, and doScale only for the scaled
// scripts.
TEST(Packs, MainValuesForEveryLanguage) {
    const std::vector<std::string> rightToLeft = {"ARABIC", "HEBREW", "PERSIAN", "URDU"};
    const std::vector<std::string> scaled = {"ARABIC", "BANGLA", "CHINESE_TRADITIONAL", "GREEK", "GUJARATI",
                                             "HEBREW", "HINDI", "KOREAN", "MALAYALAM", "PERSIAN",
                                             "PUNJABI", "TAMIL", "THAI", "URDU"};
    auto holds = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    for (const std::string& identifier : kCatalogue) {
        SCOPED_TRACE(identifier);
        const TMemIniFile pack = OpenLanguagePack(identifier);
        EXPECT_EQ(Names(pack, "main"), (std::vector<std::string>{"Name", "Orientation", "Font", "Backup", "Scale"}));
        EXPECT_FALSE(pack.ReadString("main", "Name", "").empty());
        EXPECT_EQ(pack.ReadString("main", "Orientation", ""), holds(rightToLeft, identifier) ? "RTL" : "LTR");
        EXPECT_EQ(pack.ReadString("main", "Font", ""), "Arial Unicode MS");
        EXPECT_EQ(pack.ReadString("main", "Backup", ""), "Arial");
        EXPECT_EQ(pack.ReadString("main", "Scale", ""), holds(scaled, identifier) ? "doScale" : "doNotScale");
        // The toolkit's own texts (dialog buttons) are found by this locale.
        EXPECT_FALSE(LanguageLocale(identifier).empty());
        // RightToLeft, as read into the tables, must agree with the Orientation value checked
        // above.
        EXPECT_EQ(ReadLanguageTables(identifier, pack).RightToLeft, holds(rightToLeft, identifier));
    }
}

// Lines split at CR LF, a lone LF or a lone CR. Inner empty lines and spaces are kept, and neither
// a final break nor empty input adds a line.
TEST(Catalogue, SplitsIntoLinesAsTheyStand) {
    using TLines = std::vector<std::string>;
    EXPECT_EQ(SplitCatalogue("A\r\nB\r\n"), (TLines{"A", "B"})) << "the last line break opens no empty line";
    EXPECT_EQ(SplitCatalogue("A\nB"), (TLines{"A", "B"}));
    EXPECT_EQ(SplitCatalogue("A\r\n\r\n GERMAN\r\n"), (TLines{"A", "", " GERMAN"})) << "not trimmed";
    EXPECT_EQ(SplitCatalogue("A\rB"), (TLines{"A", "B"}));
    EXPECT_TRUE(SplitCatalogue("").empty());
}
