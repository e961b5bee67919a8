// A scan's end in words: what the window's status line, its boxes and the
// command line say, in English and in the language of the moment.

#include <gtest/gtest.h>

#include "i18n/LanguageTables.h"
#include "i18n/TranslateText.h"
#include "platform/Privilege.h"
#include "platform/RawDevice.h"
#include "support/SystemErrors.h"
#include "window/ScanWording.h"

using namespace orvella;
using namespace orvella::test;

namespace {

TScanOutcome Failed(TScanFailure failure, std::string path = {}, std::string systemText = {}) {
    TScanOutcome outcome;
    outcome.End = TScanEnd::seFailed;
    outcome.Failure = failure;
    outcome.Path = std::move(path);
    outcome.SystemText = std::move(systemText);
    return outcome;
}

TScanOutcome Refused(TFolderRefusal refusal) {
    TScanOutcome outcome = Failed(TScanFailure::sfFolderRefused, "/media/out/2014-05-06");
    outcome.Refusal = refusal;
    return outcome;
}

// Every reason a scan can fail for, once.
std::vector<TScanOutcome> EveryFailure() {
    std::vector<TScanOutcome> all;
    for (int f = static_cast<int>(TScanFailure::sfNoMedium); f <= static_cast<int>(TScanFailure::sfUnexpected); ++f) {
        if (static_cast<TScanFailure>(f) == TScanFailure::sfFolderRefused) continue;
        TScanOutcome outcome = Failed(static_cast<TScanFailure>(f), "/media/out/7.jpg");
        outcome.SourceEnd = 1536;
        outcome.SourceSize = 4096;
        all.push_back(outcome);
    }
    for (int r = static_cast<int>(TFolderRefusal::frSymbolicLink); r <= static_cast<int>(TFolderRefusal::frMoved); ++r)
        all.push_back(Refused(static_cast<TFolderRefusal>(r)));
    return all;
}

struct InGerman {
    InGerman() { SetStringsTable(LoadLanguageTables("GERMAN").Strings); }
    ~InGerman() { SetStringsTable({}); }
};

}  // namespace

TEST(ScanWording, EachFailureNamesItsReasonWithItsPathOrNumbersAndTheSystemsWords) {
    TScanOutcome notADrive = Failed(TScanFailure::sfCannotOpenSource, "/dev/null");
    notADrive.SystemError = kErrorNotADriveOrImage;
    TScanOutcome shorter = Failed(TScanFailure::sfSourceShorter);
    shorter.SourceEnd = 268435456;
    shorter.SourceSize = 4000000000;
    const struct {
        TScanOutcome outcome;
        std::string text;
    } cases[] = {
        {TScanOutcome{}, ""},
        {shorter, "The source became shorter during the scan: it ends at byte 268435456 of 4000000000"},
        {Failed(TScanFailure::sfSourceGone, "", "No such device"), "The source can no longer be read: No such device"},
        {Failed(TScanFailure::sfCannotSavePicture, "/out/2014-05-06/3.jpg", "No space left on device"),
         "The picture \"/out/2014-05-06/3.jpg\" cannot be saved: No space left on device"},
        {Refused(TFolderRefusal::frSymbolicLink),
         "The folder \"/media/out/2014-05-06\" is a symbolic link; no picture is written there"},
        {Failed(TScanFailure::sfOutOfMemory), "Out of memory"},
        {notADrive, "Please check the disk. The drive can't be read! (not a drive, a partition or a disk image file)"},
        {Failed(TScanFailure::sfUnexpected, "", "vector::_M_realloc_insert"), "vector::_M_realloc_insert"},
        {Failed(TScanFailure::sfUnexpected), "Unknown error"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureText(c.outcome), c.text);
}

// No reason is built from pieces the packs cannot match: each comes out
// whole in the language of the moment, with its path and numbers in it.
TEST(ScanWording, EveryFailureReasonIsTranslatedWhole) {
    for (const TScanOutcome& outcome : EveryFailure()) {
        const std::string english = FailureText(outcome);
        InGerman german;
        const std::string translated = FailureText(outcome);
        EXPECT_NE(translated, english);
        EXPECT_EQ(translated.find("%"), std::string::npos) << translated;
        if (english.find(outcome.Path) != std::string::npos) {
            EXPECT_NE(translated.find(outcome.Path), std::string::npos) << translated;
        }
        if (outcome.Failure == TScanFailure::sfSourceShorter) {
            EXPECT_NE(translated.find("1536"), std::string::npos) << translated;
        }
    }
}

// The hint about rights helps only an account that lacks them: root refused
// by a security policy would be sent after rights it already has.
TEST(ScanWording, AnAccessRefusedNamesAdministratorRightsOnlyWhereTheyAreMissing) {
    TScanOutcome refused = Failed(TScanFailure::sfCannotOpenSource, "/dev/sdb", "Operation not permitted");
    refused.SystemError = kErrorAccessDenied;
    const std::string howTo = HowToStartWithRights();
    const struct {
        TFrontEnd frontEnd;
        bool hasRights;
        bool namesRights, saysHow;
    } rows[] = {
        {TFrontEnd::feWindow, false, true, true},
        {TFrontEnd::feWindow, true, false, false},  // root, or an elevated administrator
        {TFrontEnd::feCommandLine, false, true, false},
        {TFrontEnd::feCommandLine, true, false, false},
    };
    for (const auto& row : rows) {
        const std::string text = OpenFailureText(refused, row.frontEnd, row.hasRights);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.rfind("Please check the disk. The drive can't be read!", 0), 0u);
        EXPECT_EQ(text.find("administrator rights.") != std::string::npos, row.namesRights);
        EXPECT_EQ(text.find(howTo) != std::string::npos, row.saysHow);
        EXPECT_NE(text.find("(Operation not permitted)"), std::string::npos);
    }
    // A refusal that rights would not mend names none.
    TScanOutcome missing = Failed(TScanFailure::sfCannotOpenSource, "/dev/sdz", "No such device or address");
    missing.SystemError = kErrorNoSuchDevice;
    EXPECT_EQ(OpenFailureText(missing, TFrontEnd::feWindow, false).find("rights"), std::string::npos);

    const std::string empty = OpenFailureText(Failed(TScanFailure::sfNoMedium));
    EXPECT_EQ(empty, "Please insert a disk. The drive is empty!");
}

TEST(ScanWording, ARefusedOutputFolderIsToldTheSameWayByBothFrontEnds) {
    EXPECT_EQ(FolderRefusalText(TFolderVerdict::fvOnSource, "/mnt/out", "overlay upper layer /srv/u on /dev/sdb"),
              "Please select a folder on a different drive!\n"
              "You can't save the files to the same drive they get recovered from.\n"
              "(overlay upper layer /srv/u on /dev/sdb)");
    EXPECT_EQ(FolderRefusalText(TFolderVerdict::fvUnusable, "/proc/x", "Permission denied", "\r\n"),
              "The output folder \"/proc/x\" cannot be used: Permission denied");
}

// The end summary names what the thorough search put together and kept
// apart, and the RAW or HEIC files that could not be saved whole, and says
// nothing of either after a scan that had none.
TEST(ScanWording, TheSummaryCountsPicturesPutTogetherPartialOnesAndFilesNotSavedWholeWhereThereAreAny) {
    TScanOutcome outcome;
    outcome.PicturesSaved = 7;
    const std::string plain = ScanSummaryText(outcome, 65, "/media/out", "\n");
    EXPECT_EQ(plain.find("pieces"), std::string::npos);
    EXPECT_EQ(plain.find("Partial"), std::string::npos);
    EXPECT_EQ(plain.find("RAW"), std::string::npos);

    // Without the thorough search a RAW file's previews were saved instead: that alone is said.
    outcome.FilesNotWhole = 2;
    EXPECT_EQ(ScanSummaryText(outcome, 65, "/media/out", "\n"),
              "Recovery completed\n"
              "Pictures restored: 7\n"
              "Pictures passed over by the filters: 0\n"
              "RAW or HEIC files that could not be saved whole: 2\n"
              "Unreadable sectors: 0\n"
              "Time taken: 0 h 1 m 5 s\n"
              "Saved in: /media/out");

    outcome.PicturesJoined = 3;
    outcome.PicturesPartial = 2;
    outcome.FilesNotWhole = 1;
    InGerman german;
    EXPECT_EQ(ScanSummaryText(outcome, 65, "/media/out", "\n"),
              "Wiederherstellung abgeschlossen\n"
              "Wiederhergestellte Bilder: 7\n"
              "Von den Filtern aussortierte Bilder: 0\n"
              "Aus Teilen zusammengesetzte Bilder: 3\n"
              "Unvollständige Bilder: 2\n"
              "RAW- oder HEIC-Dateien, die nicht vollständig gespeichert werden konnten: 1\n"
              "Nicht lesbare Sektoren: 0\n"
              "Benötigte Zeit: 0 h 1 min 5 s\n"
              "Gespeichert in: /media/out");
}
