/*
 * Tests TProgramSession. Start reads the stored settings and language. HoldAutosave locks the
 * default batch file, LoadAutosave fills a queue from it, and End writes the queue and connection
 * settings back. A session that cannot hold the autosave leaves the file untouched, and a damaged
 * autosave is copied aside under a name from DamagedFileName. FilesFromArguments and
 * AbsoluteFilePaths turn a command line into the files to open.
 */
#include "QueueFixture.h"
#include "application/uProgramSession.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"
#include "settings/uConnectionSettings.h"
#include "settings/uPaths.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class ProgramSessionTest : public test::QueueTest {
protected:
    void SetUp() override {
        test::QueueTest::SetUp();
        // Each test gets a fresh in-memory secret store installed before any session starts.
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
    }
    void TearDown() override {
        // The catalogue and connection settings are process-wide, so they are reset here or the
        // next test would inherit them.
        SetProgramCatalogue(nullptr);
        SetConnectionSettings({});
        test::QueueTest::TearDown();
    }
    // The default batch file is the autosave that LoadAutosave reads and End writes.
    fs::path Autosave() const { return GetDefaultBatchFileName(); }
};

TEST_F(ProgramSessionTest, TheQueueAndTheSettingsComeBackAfterARestart) {
    // Start must pick these stored values up: language English and proxy port 3128.
    WriteRegString(kSettingsKey, "Language", "English");
    WriteRegInteger(kSettingsKey, "ProxyPort", 3128);
    {
        TProgramSession session({"quillora"});
        session.Start();
        std::string heldBy;
        // On failure heldBy names the holder; the later test shows a session that does not hold
        // the autosave writes nothing at End.
        ASSERT_TRUE(session.HoldAutosave(heldBy));
        EXPECT_EQ(session.LanguageName(), "English");
        EXPECT_EQ(GetConnectionSettings().ProxyPort, 3128);
        TUploadQueue queue;
        EXPECT_EQ(session.LoadAutosave(queue).Error, "");
        queue.AppendItem(UploadedItem("First"));
        queue.AppendItem(Item("Second"));
        TConnectionSettings changed = GetConnectionSettings();
        changed.ProxyPort = 8080;
        // The port is changed to 8080 before End, so a restart only sees it if End stores the
        // connection settings.
        SetConnectionSettings(changed);
        session.End(queue);
    }
    // Cleared so that the second session's 8080 can only come from what End stored.
    SetConnectionSettings({});

    TProgramSession session({"quillora"});
    session.Start();
    TUploadQueue queue;
    // This load runs without HoldAutosave and reads the file the first session wrote.
    const TAutosaveLoad load = session.LoadAutosave(queue);
    EXPECT_EQ(load.Error, "");
    ASSERT_EQ(queue.Count(), 2u);
    // The uploaded item keeps its status and URL, and the unsent one comes back Ready.
    EXPECT_EQ(queue.Rows()[0]->Cells().Status, "Uploaded");
    EXPECT_EQ(queue.Rows()[0]->Cells().VideoURL, "http://127.0.0.1/watch/First");
    EXPECT_EQ(queue.Rows()[1]->Kind(), TRowKind::Ready);
    EXPECT_EQ(GetConnectionSettings().ProxyPort, 8080);
    EXPECT_EQ(ReadRegString(kSettingsKey, "Language"), "English");
}

TEST_F(ProgramSessionTest, ADamagedAutosaveIsKeptAsideNotReplacedByTheEmptyQueue) {
    // The unclosed Row element makes this an invalid batch file.
    const std::string damaged = "<Data><Row Website=\"DemoTube\"></Data>";
    fs::create_directories(Autosave().parent_path());
    WriteFileAtomically(Autosave(), damaged);

    TProgramSession session({"quillora"});
    session.Start();
    std::string heldBy;
    ASSERT_TRUE(session.HoldAutosave(heldBy));
    TUploadQueue queue;
    const TAutosaveLoad load = session.LoadAutosave(queue);

    EXPECT_EQ(load.Error, "This file is not a valid batch file.");
    EXPECT_EQ(queue.Count(), 0u);
    // The damaged file is copied beside the autosave with "Default.damaged-" in its name and its
    // content unchanged.
    ASSERT_FALSE(load.KeptAs.empty());
    EXPECT_EQ(load.KeptAs.parent_path(), Autosave().parent_path());
    EXPECT_THAT(load.KeptAs.filename().string(), HasSubstr("Default.damaged-"));
    EXPECT_EQ(ReadWholeFile(load.KeptAs), damaged);

    session.End(queue);
    EXPECT_EQ(ReadWholeFile(load.KeptAs), damaged);
    // End writes the empty queue as an empty batch over the autosave, while the copy aside
    // survives.
    EXPECT_EQ(ReadWholeFile(Autosave()), "<Data>\r\n</Data>\r\n");

    // A second damaged file the same second gets a name of its own.
    const fs::path again = DamagedFileName(Autosave());
    WriteFileAtomically(again, "x");
    // DamagedFileName skips a name that is already taken.
    EXPECT_NE(DamagedFileName(Autosave()), again);
}

TEST_F(ProgramSessionTest, TheAutosaveQueueIsHeldWhileTheSessionLives) {
    std::string heldBy;
    {
        TProgramSession session({});
        ASSERT_TRUE(session.HoldAutosave(heldBy));
        TQueueLock commandLine;
        // While the session holds the file, another TQueueLock fails and heldBy reports the owner
        // as "quillora (process ...".
        EXPECT_FALSE(commandLine.Acquire(Autosave(), "quillora-cli", heldBy));
        EXPECT_THAT(heldBy, HasSubstr("quillora (process "));

        TProgramSession second({});
        EXPECT_FALSE(second.HoldAutosave(heldBy)) << "a second window";
        TUploadQueue shown;
        shown.AppendItem(Item("shown only"));
        second.End(shown);
        EXPECT_FALSE(fs::exists(Autosave())) << "the queue another program holds is its to save";
    }
    TQueueLock afterwards;
    // Destroying the session releases the lock, so a new holder can take it.
    EXPECT_TRUE(afterwards.Acquire(Autosave(), "quillora-cli", heldBy));
}

TEST_F(ProgramSessionTest, WithoutACatalogueTheWebsiteListIsEmptyAndSaysWhy) {
    TProgramSession session({"quillora"});
    session.LoadCatalogue(FolderPath("missing.enc"));

    // A missing catalogue file sets an error naming the file and leaves the website list empty.
    EXPECT_THAT(session.CatalogueError(), HasSubstr("missing.enc"));
    EXPECT_THAT(ProgramWebsiteNames(), IsEmpty());

    WriteFileAtomically(FolderPath("broken.xml"), "<Services><Service");
    session.LoadCatalogue(FolderPath("broken.xml"));
    // A malformed catalogue sets no error, yet still yields no websites.
    EXPECT_EQ(session.CatalogueError(), "");
    EXPECT_THAT(ProgramWebsiteNames(), IsEmpty());
}

TEST_F(ProgramSessionTest, TheLanguageNameFallsBackToTheLanguageIdentifier) {
    WriteLanguage("German",
                  "<Language CodePage=\"1252\"><string name=\"cSOK\">Hochgeladen</string></Language>");
    // With no Language value stored, LanguageID 1031 selects the German file, and Translate then
    // returns its strings.
    WriteRegString(kSettingsKey, "LanguageID", "1031");
    TProgramSession session({"quillora"});
    session.LoadLanguage();
    EXPECT_EQ(session.LanguageName(), "German");
    EXPECT_EQ(Translate("cSOK"), "Hochgeladen");
}

TEST_F(ProgramSessionTest, TheFilesToOpenAreTheArgumentsButTheProgramAndTheDebugSwitch) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::vector<std::string> Files;
    };
    // The first argument is dropped as the program, and "-DEBUG" is dropped in any letter case. So
    // two "-debug" arguments leave nothing.
    const std::vector<TCase> cases = {
        {{"quillora"}, {}},
        {{"quillora", "/videos/a.mp4", "-DEBUG", "b c.mkv"}, {"/videos/a.mp4", "b c.mkv"}},
        {{"-debug", "-debug"}, {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FilesFromArguments(c.Arguments), c.Files) << c.Arguments.size();
    }
}

TEST_F(ProgramSessionTest, FilesHandedToAnotherProgramAreTakenFromTheWorkingFolder) {
    struct TCase {
        std::string File;
        std::string Absolute;
    };
    // Relative paths are resolved against "/home/ann", with "./" and "../" collapsed, while
    // absolute paths pass through unchanged.
    const std::vector<TCase> cases = {
        {"/videos/a.mp4", "/videos/a.mp4"},
        {"a.mp4", "/home/ann/a.mp4"},
        {"./holiday/b c.mkv", "/home/ann/holiday/b c.mkv"},
        {"../bob/c.mp4", "/home/bob/c.mp4"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(AbsoluteFilePaths({c.File}, "/home/ann"), std::vector{c.Absolute}) << c.File;
    }
}

} // namespace
} // namespace quillora
