/*
 * Uploads a video to a test server for each example catalogue, kills the uploading process with
 * SIGKILL halfway through, and checks that a second run resumes the upload. The fixture signs the
 * catalogue into a private program folder and points the program and XDG folders at a temporary
 * folder through the environment. It saves an account when the case has a token and queues one
 * random video. The test then compares the server's stored file with the video byte for byte and
 * checks that the row ends uploaded with its resume session cleared.
 */
#include "CatalogueTrust.h"
#include "ChildProcess.h"
#include "CliProcess.h"
#include "HTTPTestHelpers.h"
#include "TestEnvironment.h"
#include "UploadServerProcess.h"
#include "application/uBatchFile.h"
#include "application/uItemState.h"
#include "application/uQueueLock.h"
#include "common/uFileUtils.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCli;
using test::TRun;
using test::TUploadServer;
using test::TUploadServerProcess;
using ::testing::HasSubstr;

// The chunk size of the example catalogues.
constexpr std::uint64_t kChunk = 8u << 20;
// The video is six full 8 MiB chunks plus a 4321-byte tail: 6 × 8388608 + 4321 = 50335969 bytes.
// The upload therefore needs seven chunks, and its midpoint of 25167984 bytes falls inside the
// fourth.
constexpr std::uint64_t kVideoSize = 6 * kChunk + 4321;

struct TExampleCase {
    std::string Name;
    std::string Catalogue; // below data/catalogue/examples
    std::string Website;
    TUploadServer Server;
    std::string Token;               // the account's password, when the website needs one
    std::vector<std::string> Fields; // "--field" values; {SERVER} is the server's address
};

// An example catalogue as the program's own, a video queued for its website, and the real server.
class ResumeAfterKillTest : public ::testing::TestWithParam<TExampleCase> {
protected:
    void SetUp() override {
        FFolder.Write("program/Lang/English.xml", test::SourceFile("data/Lang/English.xml"));
        test::SignWithTestKey(
            FFolder.Write("program/UploadServices.enc",
                          test::SourceFile("data/catalogue/examples/" + GetParam().Catalogue)));
        FVideo = FFolder.Write("videos/Evening walk.mp4", test::RandomBytes(kVideoSize));
        if (!GetParam().Token.empty()) {
            const TRun account =
                RunCli({"account", "set", GetParam().Website, "--username", "me", "--password-stdin"},
                       GetParam().Token + "\n");
            ASSERT_EQ(account.ExitCode, 0) << account.Err;
        }
        std::vector<std::string> add = {"add",     FVideo.string(), "--website", GetParam().Website,
                                        "--batch", FBatch};
        for (std::string field : GetParam().Fields) {
            // The braces are escaped because they are regex syntax. Every {SERVER} becomes the
            // server's base address, so "ENDPOINT={SERVER}/files/" names the server's files path.
            field = std::regex_replace(field, std::regex("\\{SERVER\\}"), FServer.URL(""));
            add.insert(add.end(), {"--field", field});
        }
        const TRun added = RunCli(add);
        ASSERT_EQ(added.ExitCode, 0) << added.Out << added.Err;
    }

    // The process that the queue's lock file names.
    pid_t Holder() const {
        // The lock file names its holder as "(process N)". N is taken from the first match, and -1
        // is returned when there is none.
        const std::string holder = ReadWholeFile(QueueLockFileName(FBatch));
        std::smatch match;
        EXPECT_TRUE(std::regex_search(holder, match, std::regex("\\(process ([0-9]+)\\)"))) << holder;
        return match.empty() ? -1 : static_cast<pid_t>(std::stoi(match[1]));
    }

    TUploadItemPtr Row() const { return LoadBatchFile(FBatch).front(); }

    // Members are built in declaration order, so FFolder must come before the paths and
    // environment variables derived from it. All of them exist before SetUp runs any command.
    test::TTempFolder FFolder;
    TUploadServerProcess FServer{GetParam().Server, {.Token = GetParam().Token}};
    fs::path FVideo;
    std::string FBatch = (FFolder.Path() / "queue.xml").string();
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

TEST_P(ResumeAfterKillTest, AKilledUploadGoesOnWithTheRestAndTheServerHoldsTheFileByteForByte) {
    // Slow enough to be killed midway.
    test::TChildProcess run(test::CliProgram(),
                            {"upload", "--json", "--limit-rate", "24M", "--batch", FBatch});
    // At 24 MiB/s the roughly 48 MiB video takes about two seconds, so polling every 20 ms for up
    // to a minute catches it near the midpoint.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (FServer.UploadedBytes() < kVideoSize / 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(FServer.UploadedBytes(), kVideoSize / 2);
    ::kill(Holder(), SIGKILL);
    // Stop is expected to report 128 plus the signal number, which is 137 for SIGKILL.
    EXPECT_EQ(run.Stop(), 128 + SIGKILL);
    const std::uint64_t sentBeforeKill = FServer.UploadedBytes();
    // Fewer bytes than the whole video had reached the server, so the kill landed mid-upload.
    ASSERT_LT(sentBeforeKill, kVideoSize) << "the upload was still under way";
    EXPECT_FALSE(Row()->Resume.Empty()) << "the row kept the upload's session";
    EXPECT_TRUE(IsUploadInterrupted(Row().get()));

    const TRun again = RunCli({"upload", "--batch", FBatch});
    ASSERT_EQ(again.ExitCode, 0) << again.Out << again.Err;
    const auto stored = FServer.StoredFiles();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(ReadWholeFile(stored.front()), ReadWholeFile(FVideo));
    // Resuming may resend the chunk that was in flight at the kill, so the total may exceed the
    // video size by at most one 8 MiB chunk.
    EXPECT_LE(FServer.UploadedBytes(), kVideoSize + kChunk) << "at most one chunk went twice";
    // The status in the file is the command line's language's, which this test does not load.
    EXPECT_EQ(Row()->Results.Status, "Uploaded");
    EXPECT_THAT(Row()->Results.VideoURL, HasSubstr(FServer.URL("/")));
    EXPECT_TRUE(Row()->Resume.Empty());
    // Once the upload has finished, the saved queue holds no ResumeSession text.
    EXPECT_THAT(ReadWholeFile(FBatch), ::testing::Not(HasSubstr("ResumeSession")));
}

// Each test is named after its case. The tus server is reached without an account, while the
// Uploadx server needs "token-7" as the account's password.
INSTANTIATE_TEST_SUITE_P(
    Examples, ResumeAfterKillTest,
    ::testing::Values(
        TExampleCase{"Tus", "tus.xml", "tus server", TUploadServer::Tus, "", {"ENDPOINT={SERVER}/files/"}},
        TExampleCase{"Google",
                     "google-resumable.xml",
                     "Resumable video server",
                     TUploadServer::Uploadx,
                     "token-7",
                     {"SITE={SERVER}", "CHANNEL=1"}}),
    [](const auto& testCase) { return testCase.param.Name; });

} // namespace
} // namespace quillora
