// The "Internet Archive" entry of the installed catalogue, uploaded to as a user does it (quillora-cli
// account set, add, upload) against a contract server of the Archive's S3-like API, written from the
// API's published description (tools/upload-servers/internet-archive-contract-server.js).

#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "TestEnvironment.h"
#include "UploadServerProcess.h"
#include "VideoClips.h"
#include "application/uBatchFile.h"
#include "common/uFileUtils.h"
#include "engine/uJsonAnswer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using test::TUploadServer;
using test::TUploadServerProcess;
using ::testing::HasSubstr;

const std::string kWebsite = "Internet Archive";
const std::string kAccessKey = "Kq7ExampleAccessKey";
const std::string kSecret = "the-account's s3 secret";
const std::string kArchiveUploads = "https://s3.us.archive.org";
const std::string kTitle = "Évening \"walk\" – Ночь";
const std::string kDescription = "Along the harbour.\nThen home, at night.\n";

// The entry signed as the program's own catalogue, the account's keys saved, a short real video and
// the contract server, which takes files up to the video's size (one byte less when asked).
class InternetArchiveContractTest : public ::testing::Test {
protected:
    void StartServer(bool fileOverLimit = false) {
        FFolder.Write("program/Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        test::WriteVideoClip(FVideo, 1);
        const std::uint64_t limit = fs::file_size(FVideo) - (fileOverLimit ? 1 : 0);
        FServer.emplace(
            TUploadServer::InternetArchiveContract,
            test::TUploadServerOptions{.ServerArguments = {"--account", kAccessKey + ":" + kSecret,
                                                           "--item-of-another-account", "taken-item",
                                                           "--max-file-bytes", std::to_string(limit)}});
        // The test's one change to the entry: the Archive's upload address becomes the contract
        // server's, so the keys go there and nowhere else.
        std::string entry = test::SourceFile("data/catalogue/websites/InternetArchive.xml");
        const std::size_t address = entry.find(kArchiveUploads);
        ASSERT_NE(address, std::string::npos);
        entry.replace(address, kArchiveUploads.size(), FServer->URL(""));
        test::SignWithTestKey(FFolder.Write("program/UploadServices.enc", entry));
    }

    void SaveAccount(const std::string& secret) {
        const TRun account =
            RunCli({"account", "set", kWebsite, "--username", kAccessKey, "--password-stdin"}, secret + "\n");
        ASSERT_EQ(account.ExitCode, 0) << account.Err;
    }

    // Blank fields take the form's defaults.
    void Add(const std::string& title, const std::string& identifier = {},
             const std::string& collection = {}) {
        const TRun added = RunCli({"add",           FVideo.string(),
                                   "--website",     kWebsite,
                                   "--title",       title,
                                   "--description", kDescription,
                                   "--tags",        "harbour,night walk,Ночь",
                                   "--language",    "Russian",
                                   "--field",       "LICENSE=https://creativecommons.org/licenses/by-sa/4.0/",
                                   "--field",       "IDENTIFIER=" + identifier,
                                   "--field",       "COLLECTION=" + collection,
                                   "--batch",       FBatch});
        ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;
    }

    TRun Upload() const { return RunCli({"upload", "--batch", FBatch}); }

    std::vector<TUploadItemPtr> Rows() const { return LoadBatchFile(FBatch); }

    // What the server keeps of an item's metadata, read as its metadata API shows it.
    std::string Metadata(const std::string& identifier, const std::string& field) const {
        const std::string json = ReadWholeFile(FServer->Storage() / "metadata" / (identifier + ".json"));
        return FindJsonValue(json, "metadata." + field).value_or("(none)");
    }

    test::TTempFolder FFolder;
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
    fs::path FVideo = FFolder.Path() / "Evening walk.mp4";
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    std::optional<TUploadServerProcess> FServer;
};

TEST_F(InternetArchiveContractTest, TheVideoBecomesAnItemNamedAfterItsTitleWithTheMetadataAsTyped) {
    StartServer();
    SaveAccount(kSecret);
    Add(kTitle);
    const TRun upload = Upload();
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;

    // Only the Latin letters of the title make the identifier.
    const std::string identifier = "vening-walk";
    EXPECT_EQ(ReadWholeFile(FServer->Storage() / identifier / "Evening walk.mp4"), ReadWholeFile(FVideo));
    EXPECT_EQ(Metadata(identifier, "title"), kTitle);
    EXPECT_EQ(Metadata(identifier, "description"), kDescription);
    EXPECT_EQ(Metadata(identifier, "subject"), "harbour;night walk;Ночь");
    EXPECT_EQ(Metadata(identifier, "language"), "rus");
    EXPECT_EQ(Metadata(identifier, "licenseurl"), "https://creativecommons.org/licenses/by-sa/4.0/");
    EXPECT_EQ(Metadata(identifier, "collection"), "opensource_movies");
    EXPECT_EQ(Metadata(identifier, "mediatype"), "movies");
    EXPECT_EQ(Metadata(identifier, "uploader"), kAccessKey);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front()->Results.Status, "Uploaded");
    EXPECT_EQ(rows.front()->Results.VideoURL, "https://archive.org/details/" + identifier);
    EXPECT_THAT(rows.front()->Results.EmbedCode,
                HasSubstr("<iframe src=\"https://archive.org/embed/" + identifier));
}

TEST_F(InternetArchiveContractTest, ATypedIdentifierAndCollectionAreUsedAsTyped) {
    StartServer();
    SaveAccount(kSecret);
    Add("Evening walk", "harbour.walk_2026", "test_collection");
    const TRun upload = Upload();
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;

    EXPECT_TRUE(fs::exists(FServer->Storage() / "harbour.walk_2026" / "Evening walk.mp4"));
    EXPECT_EQ(Metadata("harbour.walk_2026", "collection"), "test_collection");
    EXPECT_EQ(Rows().front()->Results.VideoURL, "https://archive.org/details/harbour.walk_2026");
}

struct TRefusalCase {
    std::string Name;
    std::string Secret; // the saved secret
    std::string Title;
    std::string Identifier; // typed into the form; blank: made from the title
    bool FileOverLimit = false;
    bool ServerDown = false;
    bool ReachesServer = false; // the refusal is the server's, not the script's
    std::string Error;          // part of the row's error text

    friend void PrintTo(const TRefusalCase& refusal, std::ostream* out) { *out << refusal.Name; }
};

class InternetArchiveContractRefusalTest : public InternetArchiveContractTest,
                                           public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(InternetArchiveContractRefusalTest, TheRowFailsWithTheReasonAndStaysInTheQueue) {
    StartServer(GetParam().FileOverLimit);
    SaveAccount(GetParam().Secret);
    Add(GetParam().Title, GetParam().Identifier);
    if (GetParam().ServerDown) {
        ASSERT_TRUE(FServer->Stop());
    }
    Upload();

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front()->Results.Status, "Error");
    EXPECT_THAT(rows.front()->ErrorText, HasSubstr(GetParam().Error));
    EXPECT_TRUE(rows.front()->Results.VideoURL.empty());
    if (!GetParam().ServerDown) {
        EXPECT_EQ(FServer->Requests().size(), GetParam().ReachesServer ? 1u : 0u);
        EXPECT_FALSE(fs::exists(FServer->Storage() / "vening-walk"));
        EXPECT_FALSE(fs::exists(FServer->Storage() / "taken-item"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Contract, InternetArchiveContractRefusalTest,
    ::testing::Values(
        // Name, saved secret, title, typed identifier, file over the limit, site down, reaches the server,
        // part of the error text
        TRefusalCase{"WrongSecret", "not the secret", kTitle, "", false, false, true,
                     "did not accept the user name or password"},
        TRefusalCase{"TypedIdentifierBreaksTheRules", kSecret, kTitle, "_my walk", false, false, false,
                     "\"_my walk\" cannot be an Internet Archive identifier. Type up to 100 letters"},
        TRefusalCase{"TitleGivesNoIdentifier", kSecret, "Ночь", "", false, false, false,
                     "The title has no letters a-z or digits to make the item's identifier of. Type"},
        TRefusalCase{
            "ItemOfAnotherAccount", kSecret, kTitle, "taken-item", false, false, true,
            "refused to add the video to the item \"taken-item\": Access Denied. The item may belong "
            "to another account"},
        TRefusalCase{"FileOverTheLimit", kSecret, kTitle, "", true, false, true,
                     "(status 400, EntityTooLarge): Your proposed upload exceeds the maximum allowed object "
                     "size."},
        TRefusalCase{"SiteDown", kSecret, kTitle, "", false, true, false, "Couldn't connect to server"}),
    [](const auto& testCase) { return testCase.param.Name; });

} // namespace
} // namespace quillora
