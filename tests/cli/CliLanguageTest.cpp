// orvella-cli speaks the language of the user's locale, as the window would
// choose it on a first start, and English when the locale names none.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/FileContents.h"
#include "support/JpegBuilder.h"
#include "support/RunProgram.h"
#include "support/TestFolder.h"

using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

// Builds a card image with one EXIF JPEG between filler bytes, so each successful run reports
// exactly one restored picture.
struct CliLanguage : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_cli_language");
        std::mt19937_64 rng(7);
        // The fixed seed 7 keeps the image the same in every run.
        const TBytes bytes = Concat({QuietBytes(4096, rng), MakeJpeg(TStartSegment::Exif, 5000, rng), QuietBytes(1024, rng)});
        image = (dir / "card.img").string();
        WriteAll(image, bytes);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The CLI with exactly these locale variables ("-" leaves one unset).
    TProgramResult RunIn(const std::string& lcAll, const std::string& lang, const std::vector<std::string>& args) {
        // env -u clears all three variables first, so the caller's own locale cannot leak into a
        // case; only the values given are then set.
        std::vector<std::string> argv = {"/usr/bin/env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANG"};
        if (lcAll != "-") argv.push_back("LC_ALL=" + lcAll);
        if (lang != "-") argv.push_back("LANG=" + lang);
        // env runs the CLI after applying the assignments, so the program sees exactly that
        // environment.
        argv.push_back(ORVELLA_CLI_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv);
    }

    fs::path dir;
    std::string image;
};

}  // namespace

TEST_F(CliLanguage, ReportsTheOutcomeInTheLanguageOfTheLocale) {
    const struct {
        const char* lcAll;
        const char* lang;
        const char* outcome;
        const char* scanning;  // the word before the source on stderr
    } cases[] = {
        {"-", "de_DE.UTF-8", "Wiederherstellung abgeschlossen\nWiederhergestellte Bilder: 1\n", "Durchsuche"},
        {"-", "pt_BR.UTF-8", "Recuperação concluída\nFotos recuperadas: 1\n", "Analisando"},
        {"-", "ja_JP.UTF-8", "復元が完了しました\n復元した写真: 1\n", "スキャン中"},
        {"C", "de_DE.UTF-8", "Recovery completed\nPictures restored: 1\n", "Scanning"},  // LC_ALL=C wins
        {"-", "xx_XX.UTF-8", "Recovery completed\nPictures restored: 1\n", "Scanning"},  // a language without a pack
        {"-", "-", "Recovery completed\nPictures restored: 1\n", "Scanning"},
    };
    // run counts from 1, so each case writes to its own folder (out1, out2 and so on).
    int run = 0;
    for (const auto& c : cases) {
        const TProgramResult r = RunIn(c.lcAll, c.lang, {image, (dir / ("out" + std::to_string(++run))).string()});
        EXPECT_EQ(r.ExitStatus, 0) << c.lang << ": " << r.Stderr;
        EXPECT_EQ(r.Stdout, c.outcome) << "LC_ALL=" << c.lcAll << " LANG=" << c.lang;
        // Stderr must be exactly the translated word, a space, the source path and a newline, so
        // any extra line fails the check.
        EXPECT_EQ(r.Stderr, std::string(c.scanning) + " " + image + "\n") << "LC_ALL=" << c.lcAll << " LANG=" << c.lang;
    }
}

TEST_F(CliLanguage, TheNoticeForAnUnreadableSourceIsTranslatedToo) {
    const TProgramResult r = RunIn("-", "fr_FR.UTF-8", {(dir / "missing.img").string(), (dir / "out").string()});
    // A missing source gives exit status 1; the message is searched for instead of compared whole,
    // because stderr may hold more.
    EXPECT_EQ(r.ExitStatus, 1);
    EXPECT_NE(r.Stderr.find("Veuillez vérifier le disque. Le lecteur est illisible !"), std::string::npos) << r.Stderr;
}
