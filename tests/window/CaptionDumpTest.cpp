// The caption dump: what the window's controls show, written by component
// name, merged into an earlier dump, in the language active at the time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FakeForm.h"
#include "base/Exceptions.h"
#include "i18n/TranslateText.h"
#include "support/FileContents.h"
#include "support/TestFolder.h"

using namespace orvella;
using namespace orvella::test;
namespace fs = std::filesystem;

namespace {

struct DumpFixture : ::testing::Test {
    void SetUp() override {
        dir = FreshTestFolder("orvella_dump");
        form = std::make_unique<TFakeForm>((dir / "settings.ini").string());
        form->DumpFile = (dir / "dump.ini").string();
        form->FormCreate();
    }
    void TearDown() override {
        form.reset();
        SetStringsTable({});
        fs::remove_all(dir);
    }
    std::string Dump() const { return ReadAll(dir / "dump.ini"); }
    fs::path dir;
    std::unique_ptr<TFakeForm> form;
};

}  // namespace

TEST_F(DumpFixture, WritesNonEmptyHintsAndCaptionsLastChildFirst) {
    form->Fake("Label9").caption = "two\r\nlines";
    form->DoDumpCaptions();
    const std::string dump = Dump();
    // UTF-8 with its mark, as the packs; the progress bar below the tabs is
    // the last child, its hint the first text met.
    EXPECT_EQ(dump.rfind("\xEF\xBB\xBF[hint]\r\npbMainProgress=Search progress\r\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("\r\n\r\n[Caption]\r\nTabSheet5=About\r\n"), std::string::npos);
    // The walk goes from the last child to the first: the About tab before the Recover tab.
    EXPECT_LT(dump.find("lblVersion=Version 1.5.0.16"), dump.find("btnRecover=Find my Pictures"));
    EXPECT_NE(dump.find("\r\nlbl3=Click to visit our website\r\n"), std::string::npos);
    EXPECT_NE(dump.find("btnRecover=Start recovery\r\n"), std::string::npos);
    EXPECT_NE(dump.find("grpSort=Sort pictures into folders:\r\n"), std::string::npos);
    // A line break stays a break; a reader of the file sees the value end there.
    EXPECT_NE(dump.find("Label9=two\r\nlines\r\n"), std::string::npos);
    EXPECT_EQ(TMemIniFile(form->DumpFile).ReadString("Caption", "Label9", ""), "two");
    // Not written: empty texts, radio-group items, the window's own caption,
    // kinds without a caption.
    for (const char* absent : {"lblStatus=", "Don't sort", "frmMain=", "cbbRecoverDrive=Select a drive to recover\r\n[",
                               "sbMain="})
        EXPECT_EQ(dump.find(absent), std::string::npos) << absent;
}

TEST_F(DumpFixture, ASecondDumpMergesIntoTheFirstInTheLanguageOfTheMoment) {
    WriteAll(form->DumpFile, "\xEF\xBB\xBF[Caption]\r\nbtnOld=kept\r\nchkCam=old\r\n\r\n");
    form->DoDumpCaptions();
    const std::string first = Dump();
    form->DoDumpCaptions();
    EXPECT_EQ(Dump(), first);

    form->Fake("cbb1").itemIndex = form->LanguageList.IndexOf("GERMAN");
    form->cbb1Select();
    form->DoDumpCaptions();
    const TMemIniFile dump(form->DumpFile);
    EXPECT_EQ(dump.ReadString("Caption", "btnOld", ""), "kept");
    EXPECT_EQ(dump.ReadString("Caption", "chkCam", ""), "einer Kamera / einem Handy");
    EXPECT_EQ(dump.ReadString("Caption", "btnRecover", ""), "Meine Bilder finden");
    // chkCam keeps the place the earlier dump gave it: first in its section.
    EXPECT_EQ(dump.ReadSectionLines("Caption").front(), "btnOld=kept");
    EXPECT_EQ(dump.ReadSectionLines("Caption")[1], "chkCam=einer Kamera / einem Handy");
}

TEST_F(DumpFixture, AFolderThatIsNotThereFailsAndChangesNothing) {
    form->DumpFile = (dir / "missing" / "dump.ini").string();
    EXPECT_THROW(form->DoDumpCaptions(), EOSError);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(form->Fake("btnRecover").caption, "Find my Pictures");
}
