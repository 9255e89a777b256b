// The PeerTube entry of the installed catalogue, used as a user uses it (quillora-cli account set, add,
// upload) against the PeerTube contract server: a server written from PeerTube's published REST API
// reference, whose uploads in chunks go through @uploadx/core, the library of PeerTube's own server.

#include "CatalogueTrust.h"
#include "ChildProcess.h"
#include "CliProcess.h"
#include "HTTPTestHelpers.h"
#include "PeerTubeContractServer.h"
#include "TestEnvironment.h"
#include "VideoClips.h"
#include "application/uBatchFile.h"
#include "common/uFileUtils.h"
#include "engine/uJsonAnswer.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCli;
using test::TPeerTubeAccount;
using test::TPeerTubeContractServer;
using test::TRun;
using ::testing::HasSubstr;

// Names the catalogue entry for both the saved account and each added row, so the upload finds the
// account under the same name.
const std::string kWebsite = "PeerTube";
// The statuses the command line stores, in the language of its program folder (English); this test
// loads no language.
const std::string kUploaded = "Uploaded";
const std::string kFailed = "Error";
// add gives a row this status when one of its values does not fit the entry, and upload leaves
// such a row untouched.
const std::string kNeedsEditing = "Needs editing";
// The entry sends files above this size in chunks of kChunk bytes.
constexpr std::uint64_t kResumableAbove = 32u << 20;
// 8 MiB. The chunked case pads by 32 MiB plus half a chunk, putting the file about 4 MiB plus the
// clip over the 32 MiB threshold; the revocation test waits for at least one whole chunk to
// arrive.
constexpr std::uint64_t kChunk = 8u << 20;

// Accented Latin, quotes, an en dash and Cyrillic together: the "name" the server stores must
// equal it exactly.
const std::string kTitle = "Évening \"walk\" – Ночь";
// Newlines, quotes and an empty line must reach the server's description unchanged.
const std::string kDescription = "First line\nSecond line, \"quoted\"\n\nAfter a blank line";

// A row's values; each test changes what it is about.
struct TRowValues {
    std::string Title = kTitle;
    // A blank follows each comma; the server must get the three tags trimmed, "evening", "walk in
    // town" and "Ночь", and no fourth.
    std::string Tags = "evening, walk in town, Ночь";
    // The expected channel.name after upload; the refusal cases swap in other channel names.
    std::string Channel = "alice_films";
};

// A real short MP4 clip; `padding` bytes after it make it as large as a test needs.
fs::path WriteVideo(const fs::path& file, std::uint64_t padding) {
    test::WriteVideoClip(file, 1);
    // Opening with app appends the random bytes after the clip instead of replacing it, so the
    // file keeps the clip's start and grows to the size a case needs.
    std::ofstream(file, std::ios::binary | std::ios::app) << test::RandomBytes(padding);
    return file;
}

std::string JsonAt(const std::string& json, const std::string& path) {
    // A missing value reads as "(none)", so an absent key can be compared like any other string,
    // as tags[3] is.
    return FindJsonValue(json, path).value_or("(none)");
}

// The entry signed as the program's own catalogue, its account saved in a private keyring.
class PeerTubeContractTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder.Write("program/Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        // The catalogue holds only the PeerTube entry and is signed with the test key, so the
        // command line loads it as its own.
        test::SignWithTestKey(FFolder.Write("program/UploadServices.enc",
                                            test::SourceFile("data/catalogue/websites/PeerTube.xml")));
    }

    void SaveAccount(const std::string& password) const {
        // The password goes on standard input, followed by a newline that ends the line read.
        const TRun account =
            RunCli({"account", "set", kWebsite, "--username", "alice", "--password-stdin"}, password + "\n");
        // A fatal failure here returns only from this helper; the calling test goes on and fails
        // at a later step.
        ASSERT_EQ(account.ExitCode, 0) << account.Err;
    }

    // quillora-cli add of the video for the instance at `site`.
    TRun Add(const fs::path& video, const std::string& site, const TRowValues& values = {}) const {
        // Names go to the command line, and the entry turns some of them into PeerTube ids:
        // "Science & Technology" reaches the server as category 15 and "Russian" as language "ru".
        const std::vector<std::pair<std::string, std::string>> options = {
            {"--website", kWebsite},
            {"--title", values.Title},
            {"--description", kDescription},
            {"--tags", values.Tags},
            {"--category", "Science & Technology"},
            {"--language", "Russian"},
            {"--field", "SITE=" + site},
            {"--field", "CHANNEL=" + values.Channel},
            {"--field", "LICENCE=2"},
            {"--field", "PRIVACY=2"},
            {"--field", "COMMENTS=2"},
            {"--field", "NSFW=true"},
            {"--batch", FBatch},
        };
        std::vector<std::string> arguments = {"add", video.string()};
        // Each pair becomes two arguments in order, so --field may appear several times.
        for (const auto& [name, value] : options) {
            arguments.insert(arguments.end(), {name, value});
        }
        return RunCli(arguments);
    }

    TRun Upload() const { return RunCli({"upload", "--batch", FBatch}); }

    // Reads the batch file from disk on each call, so it shows what the last command wrote.
    std::vector<TUploadItemPtr> Rows() const { return LoadBatchFile(FBatch); }

    // Members are built in order, so the temporary folder exists before the batch path and the
    // environment variables are taken from its path.
    test::TTempFolder FFolder;
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    // The program, config and data folders all point inside the temporary folder, so the saved
    // account and settings stay apart from the user's and from other tests.
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

struct TSizeCase {
    std::string Name{};
    std::uint64_t Padding = 0; // bytes after the clip
    bool InChunks = false;
};

class PeerTubeContractUploadTest : public PeerTubeContractTest,
                                   public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(PeerTubeContractUploadTest, TheContractServerHoldsTheVideoByteForByteWithItsMetadata) {
    TPeerTubeContractServer server;
    SaveAccount("correct horse");
    const fs::path video = WriteVideo(FFolder.Path() / "Evening walk.mp4", GetParam().Padding);
    // Guards the case against its own sizes: with no padding the clip must stay at or under 32
    // MiB, and 36 MiB of padding must put it over.
    ASSERT_EQ(fs::file_size(video) > kResumableAbove, GetParam().InChunks) << "the test's video size";
    const TRun added = Add(video, server.Address());
    ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;

    const TRun upload = Upload();
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;

    const auto row = Rows().at(0);
    EXPECT_EQ(row->Results.Status, kUploaded) << row->ErrorText;
    // The rest of the URL after /w/ is the short id by which the server's video details are looked
    // up.
    const std::string prefix = server.Address() + "/w/";
    ASSERT_THAT(row->Results.VideoURL, ::testing::StartsWith(prefix));
    const std::string details = server.VideoDetails(row->Results.VideoURL.substr(prefix.size()));
    // The embed code must use the video's uuid from the details, which differs from the short id
    // in the URL.
    EXPECT_THAT(row->Results.EmbedCode,
                HasSubstr("src=\"" + server.Address() + "/videos/embed/" + JsonAt(details, "uuid") + "\""));
    const auto stored = server.Process().StoredFiles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(ReadWholeFile(stored.front()), ReadWholeFile(video));
    const std::uint64_t chunkBytes = server.Process().UploadedBytes();
    // UploadedBytes counts only bytes received in chunks: zero shows the small video went in one
    // request, and the full file size shows the large one went entirely through chunks.
    EXPECT_EQ(chunkBytes, GetParam().InChunks ? fs::file_size(video) : 0u);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"name", kTitle},
        {"description", kDescription},
        {"tags[0]", "evening"},
        {"tags[1]", "walk in town"},
        {"tags[2]", "Ночь"},
        {"tags[3]", "(none)"},
        {"category.id", "15"},
        {"licence.id", "2"},
        {"language.id", "ru"},
        {"privacy.id", "2"},
        {"commentsPolicy.id", "2"},
        {"nsfw", "true"},
        {"channel.name", "alice_films"},
    };
    // Each failure names its JSON path, so one wrong field does not hide the others.
    for (const auto& [path, value] : expected) {
        EXPECT_EQ(JsonAt(details, path), value) << path;
    }
}

// The lambda makes each case's Name the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Contract, PeerTubeContractUploadTest,
                         ::testing::Values(TSizeCase{"SmallVideoInOneRequest", 0, false},
                                           TSizeCase{"LargeVideoInChunks", kResumableAbove + kChunk / 2,
                                                     true}),
                         [](const auto& testCase) { return testCase.param.Name; });

struct TRefusalCase {
    std::string Name{};
    std::string Password{};
    TRowValues Row{};
    // Passed to the server's constructor, e.g. VideoQuota = 1000 bytes, which the clip goes over.
    TPeerTubeAccount Account{};
    std::string Error{}; // what the row's error text says
};

class PeerTubeContractRefusalTest : public PeerTubeContractTest,
                                    public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(PeerTubeContractRefusalTest, TheRowFailsWithTheReasonAndStaysInTheQueue) {
    TPeerTubeContractServer server(GetParam().Account);
    SaveAccount(GetParam().Password);
    const fs::path video = WriteVideo(FFolder.Path() / "clip.mp4", 0);
    const TRun added = Add(video, server.Address(), GetParam().Row);
    ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;

    const TRun upload = Upload();
    // A failed row makes upload exit with a non-zero code.
    EXPECT_NE(upload.ExitCode, 0) << upload.Out << upload.Err;

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Results.Status, kFailed);
    EXPECT_THAT(rows[0]->ErrorText, HasSubstr(GetParam().Error));
    // A refused row gets no video URL, and the server keeps no file.
    EXPECT_EQ(rows[0]->Results.VideoURL, "");
    EXPECT_TRUE(server.Process().StoredFiles().empty());
}

// Each Error is matched as a substring: a refused login and an unknown channel use the program's
// own words, while the parameter, quota and channel-ownership reasons are the server's replies
// passed through.
INSTANTIATE_TEST_SUITE_P(
    Contract, PeerTubeContractRefusalTest,
    ::testing::Values(
        // A refused account ends the row with the program's own words for it.
        TRefusalCase{"WrongPassword", "wrong horse", {}, {}, "did not accept the user name or password"},
        // Three bytes for the form, two characters for PeerTube.
        TRefusalCase{
            "TitleTooShort", "correct horse", {.Title = "Ён"}, {}, "Incorrect request parameters: name"},
        TRefusalCase{"TagTooLong",
                     "correct horse",
                     {.Tags = "evening, a tag with more than thirty chars"},
                     {},
                     "Incorrect request parameters: tags"},
        // The form counts the blank after the comma; PeerTube does not.
        TRefusalCase{"OneLetterTag",
                     "correct horse",
                     {.Tags = "evening, a"},
                     {},
                     "Incorrect request parameters: tags"},
        TRefusalCase{"OverQuota",
                     "correct horse",
                     {},
                     {.VideoQuota = 1000},
                     "The user video quota is exceeded with this video."},
        TRefusalCase{"UnknownChannel",
                     "correct horse",
                     {.Channel = "nobodys_channel"},
                     {},
                     "PeerTube knows no channel named \"nobodys_channel\""},
        TRefusalCase{"ChannelOfAnotherAccount",
                     "correct horse",
                     {.Channel = "someone_elses_channel"},
                     {},
                     "Unknown video \"video channel\" for this account."}),
    [](const auto& testCase) { return testCase.param.Name; });

TEST_F(PeerTubeContractTest, ASiteThatIsDownFailsTheRowAndKeepsIt) {
    std::string address;
    {
        // The server is destroyed at the end of this block, so the address kept is one it no
        // longer serves.
        TPeerTubeContractServer stopped;
        address = stopped.Address();
    }
    SaveAccount("correct horse");
    const TRun added = Add(WriteVideo(FFolder.Path() / "clip.mp4", 0), address);
    ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;

    EXPECT_NE(Upload().ExitCode, 0);

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Results.Status, kFailed);
    // The error names the oauth-clients request, the one that failed first, so the upload stopped
    // there.
    EXPECT_THAT(rows[0]->ErrorText, HasSubstr(address + "/api/v1/oauth-clients/local failed"));
}

TEST_F(PeerTubeContractTest, MoreThanFiveTagsNeedEditingAndNothingIsSent) {
    TPeerTubeContractServer server;
    SaveAccount("correct horse");
    const TRun added = Add(WriteVideo(FFolder.Path() / "clip.mp4", 0), server.Address(),
                           {.Tags = "one, two, three, four, five, six"});
    // Six tags go over the entry's limit of five: add keeps the row but exits with 1 and names the
    // field in its error.
    EXPECT_EQ(added.ExitCode, 1) << "the row is kept, but the add failed: " << added.Out << added.Err;
    EXPECT_THAT(added.Err, HasSubstr("Tags (up to 5)"));
    ASSERT_EQ(Rows().at(0)->Results.Status, kNeedsEditing) << added.Out;

    EXPECT_NE(Upload().ExitCode, 0);

    EXPECT_EQ(Rows().at(0)->Results.Status, kNeedsEditing);
    // Not even a login reached the server: upload skips a row that needs editing.
    EXPECT_TRUE(server.Process().Requests().empty());
}

TEST_F(PeerTubeContractTest, ATokenRevokedDuringAnUploadInChunksFailsTheRowWithPeerTubesDetail) {
    TPeerTubeContractServer server;
    SaveAccount("correct horse");
    // 40 MiB of padding plus the clip, so the upload takes at least six chunks of 8 MiB.
    const fs::path video = WriteVideo(FFolder.Path() / "large.mp4", kResumableAbove + kChunk);
    const TRun added = Add(video, server.Address());
    ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;

    // Slow enough that chunks are still to come when the first has arrived.
    test::TChildProcess run(test::CliProgram(), {"upload", "--limit-rate", "3M", "--batch", FBatch});
    // Polls every 20 ms until at least one chunk has arrived, giving up after 120 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (server.Process().UploadedBytes() < kChunk && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(server.Process().UploadedBytes(), kChunk);
    // Revoking now, with chunks still to come, makes a later chunk request fail with the server's
    // reply.
    server.RevokeTokens();
    EXPECT_NE(run.Wait(120s), 0);

    // Fewer bytes than the file show the revocation fell mid-upload and not after the upload had
    // finished.
    ASSERT_LT(server.Process().UploadedBytes(), fs::file_size(video)) << "the upload was still under way";
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Results.Status, kFailed);
    // The server's own detail reaches the row's error text.
    EXPECT_THAT(rows[0]->ErrorText, HasSubstr("Token is invalid."));
}

} // namespace
} // namespace quillora
