#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "MediaWikiServer.h"
#include "TestEnvironment.h"
#include "VideoClips.h"
#include "application/uBatchFile.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>

// The "Wikimedia Commons / MediaWiki" entry of the installed catalogue, run by quillora-cli as a user
// runs it, against a real MediaWiki (Debian's package) installed by the test.
namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TMediaWikiInstall;
using test::TMediaWikiOptions;
using test::TMediaWikiServer;
using test::TRun;
using ::testing::HasSubstr;

const std::string kWebsite = "Wikimedia Commons / MediaWiki";
const std::string kTitle = "Évening \"walk\" – Ночь";
// The wiki's name of the uploaded file: blanks become underscores.
const std::string kStoredName = "Évening_\"walk\"_–_Ночь.webm";
const std::string kDescription = "Along the river at dusk.\nSecond line: the bridge.";
// The most the test wiki's PHP takes in one request; a larger file gets there only in chunks.
constexpr std::uint64_t kLargestRequest = 6u << 20;

struct TRow {
    std::string Title = kTitle;
    std::string Password = TMediaWikiInstall::BotPassword;
    // Written after the wiki's address in the form: users type it with or without a slash at the end.
    std::string AddressEnd{};
};

// The entry's file signed as the program's own catalogue, an account for it and a wiki to upload to.
class MediaWikiTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder.Write("program/Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        test::SignWithTestKey(FFolder.Write("program/UploadServices.enc",
                                            test::SourceFile("data/catalogue/websites/MediaWiki.xml")));
        fs::create_directories(FVideo.parent_path());
        test::WriteVideoClip(FVideo, 2);
    }

    // Installing takes seconds: one wiki serves every test of the program, each with a copy of it.
    static const TMediaWikiInstall& InstalledWiki() {
        static const TMediaWikiInstall install;
        return install;
    }

    void StartWiki(const TMediaWikiOptions& options = {}) {
        FWiki = std::make_unique<TMediaWikiServer>(InstalledWiki(), options);
    }

    // Saves the account, queues the video with the row's texts and runs the upload; returns the row
    // as the batch file holds it afterwards.
    TUploadItemPtr Upload(const TRow& row = {}) {
        const TRun account = RunCli(
            {"account", "set", kWebsite, "--username", TMediaWikiInstall::BotUserName, "--password-stdin"},
            row.Password + "\n");
        EXPECT_EQ(account.ExitCode, 0) << account.Err;
        const TRun added =
            RunCli({"add", FVideo.string(), "--website", kWebsite, "--title", row.Title, "--description",
                    kDescription, "--category", "Evening walks", "--field",
                    "SITE=" + FWiki->Address() + row.AddressEnd, "--field", "LICENCE={{self|cc-zero}}",
                    "--field", "SUMMARY=A walk at dusk", "--batch", FBatch});
        EXPECT_EQ(added.ExitCode, 0) << added.Out << added.Err;
        const TRun uploaded = RunCli({"upload", "--batch", FBatch});
        FUploadOutput = uploaded.Out + uploaded.Err;
        const auto rows = LoadBatchFile(FBatch);
        EXPECT_EQ(rows.size(), 1u) << "the queue keeps its row";
        return rows.empty() ? nullptr : rows.front();
    }

    test::TTempFolder FFolder;
    fs::path FVideo = FFolder.Path() / "videos/Evening walk.webm";
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    std::unique_ptr<TMediaWikiServer> FWiki;
    std::string FUploadOutput;
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

// Writes a real WebM video too large for one request: lossless frames of noise do not shrink.
void WriteVideoOfSeveralChunks(const fs::path& file) {
    test::TChildProcess ffmpeg(
        "/usr/bin/env",
        {"ffmpeg",    "-nostdin",   "-v",
         "error",     "-y",         "-f",
         "lavfi",     "-i",         "testsrc=size=320x240:rate=25:duration=4,noise=alls=100:allf=t",
         "-c:v",      "libvpx-vp9", "-lossless",
         "1",         "-deadline",  "realtime",
         "-cpu-used", "8",          "-pix_fmt",
         "yuv420p",   file.string()});
    ASSERT_EQ(ffmpeg.Wait(std::chrono::minutes(5)), 0) << "ffmpeg could not write " << file;
    ASSERT_GT(fs::file_size(file), kLargestRequest);
}

struct TPublishCase {
    std::string Name;
    bool SeveralChunks = false;
    TRow Row{};
};

void PrintTo(const TPublishCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class MediaWikiPublishTest : public MediaWikiTest, public ::testing::WithParamInterface<TPublishCase> {};

TEST_P(MediaWikiPublishTest, TheWikiHoldsTheFileByteForByteAndItsPageTheTexts) {
    if (GetParam().SeveralChunks) {
        ASSERT_NO_FATAL_FAILURE(WriteVideoOfSeveralChunks(FVideo));
    }
    StartWiki();

    const TUploadItemPtr row = Upload(GetParam().Row);

    ASSERT_TRUE(row);
    ASSERT_EQ(row->Results.Status, "Uploaded") << row->ErrorText << "\n" << FUploadOutput;
    const auto files = FWiki->UploadedFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().filename().string(), kStoredName);
    EXPECT_EQ(ReadWholeFile(files.front()), ReadWholeFile(FVideo));
    const std::string page = FWiki->PageText("File:" + kTitle + ".webm");
    EXPECT_THAT(page, HasSubstr("|description=" + kDescription + "\n"));
    EXPECT_THAT(page, HasSubstr("{{self|cc-zero}}"));
    EXPECT_THAT(page, HasSubstr("[[Category:Evening walks]]"));
    EXPECT_THAT(page, HasSubstr("[[User:Admin|Admin]]"));
    EXPECT_THAT(page, ::testing::Not(HasSubstr("subst:"))) << "the date is written out";
    EXPECT_EQ(row->Results.VideoURL,
              FWiki->Address() +
                  "/index.php/File:%C3%89vening_%22walk%22_%E2%80%93_%D0%9D%D0%BE%D1%87%D1%8C.webm");
    EXPECT_EQ(row->Results.EmbedCode, "[[File:" + kTitle + ".webm]]");
}

INSTANTIATE_TEST_SUITE_P(Uploads, MediaWikiPublishTest,
                         ::testing::Values(TPublishCase{"OneRequest", false},
                                           TPublishCase{"InChunks", true, {.AddressEnd = "/"}}),
                         [](const auto& testCase) { return testCase.param.Name; });

struct TRefusalCase {
    std::string Name;
    TRow Row;
    TMediaWikiOptions Wiki;
    bool WikiDown = false;
    std::string Reason; // in the row's error text
};

void PrintTo(const TRefusalCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class MediaWikiRefusalTest : public MediaWikiTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(MediaWikiRefusalTest, TheRowFailsWithTheWikisReasonAndStaysQueued) {
    StartWiki(GetParam().Wiki);
    if (GetParam().WikiDown) {
        FWiki->Stop();
    }

    const TUploadItemPtr row = Upload(GetParam().Row);

    ASSERT_TRUE(row);
    EXPECT_EQ(row->Results.Status, "Error") << FUploadOutput;
    EXPECT_THAT(row->ErrorText, HasSubstr(GetParam().Reason)) << FUploadOutput;
    if (!GetParam().WikiDown) {
        EXPECT_TRUE(FWiki->UploadedFiles().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, MediaWikiRefusalTest,
    ::testing::Values(
        // A well-formed bot password that is not the account's: the login is refused.
        TRefusalCase{"WrongBotPassword",
                     {.Password = "quillora0wrong0bot0password00000"},
                     {},
                     false,
                     "The website did not accept the user name or password."},
        // "|" is no letter of a wiki title: the wiki offers another name and publishes nothing.
        TRefusalCase{
            "TitleTheWikiRefuses", {.Title = "Walk|river"}, {}, false, "would name the file Walk-river.webm"},
        TRefusalCase{"FileOverTheWikisLimit",
                     {},
                     {.MaxUploadSize = 1000},
                     false,
                     "the wiki takes files of up to 1000 bytes"},
        TRefusalCase{"WikiDown", {}, {}, true, "Couldn't connect to server"}),
    [](const auto& testCase) { return testCase.param.Name; });

struct TAgainCase {
    std::string Name;
    std::string Title; // of the second upload of the same file
    std::string Reason;
};

void PrintTo(const TAgainCase& testCase, std::ostream* out) {
    *out << testCase.Name;
}

class MediaWikiAgainTest : public MediaWikiTest, public ::testing::WithParamInterface<TAgainCase> {};

TEST_P(MediaWikiAgainTest, TheSameFileAgainFailsWithTheWikisWordsAndKeepsTheFirst) {
    StartWiki();
    ASSERT_EQ(Upload()->Results.Status, "Uploaded") << FUploadOutput;
    fs::remove(FBatch);

    const TUploadItemPtr again = Upload({.Title = GetParam().Title});

    ASSERT_TRUE(again);
    EXPECT_EQ(again->Results.Status, "Error") << FUploadOutput;
    EXPECT_THAT(again->ErrorText, HasSubstr(GetParam().Reason));
    EXPECT_EQ(FWiki->UploadedFiles().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Again, MediaWikiAgainTest,
                         ::testing::Values(
                             // A warning: the wiki names the file it already has (in a JSON list).
                             TAgainCase{"UnderAnotherTitle", "Another evening",
                                        "already has this very file, as [\"Évening_"},
                             // An error: the wiki does not let the account replace the file.
                             TAgainCase{"UnderTheSameTitle", kTitle, "A file with this name already exists"}),
                         [](const auto& testCase) { return testCase.param.Name; });

} // namespace
} // namespace quillora
