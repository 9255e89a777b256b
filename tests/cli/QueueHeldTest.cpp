/*
 * Tests the queue lock while an upload run holds it. The fixture signs a catalogue whose websites
 * are a demo website that never answers /open/upload, then adds one row, so a started upload hangs
 * with the lock held until the test kills it with SIGKILL. The tests check that other commands'
 * changes are refused and name the holder, that reading is allowed, that a killed run's lock stops
 * blocking, that a row cut off is marked interrupted and skipped until reset, and that the running
 * program may write no core file.
 */
#include "ChildProcess.h"
#include "CliFixture.h"
#include "application/uItemState.h"
#include "application/uQueueLock.h"
#include "common/uFileUtils.h"

#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;

// A queue whose upload hangs at the website's upload form, so that its run holds the queue until the
// test ends it.
class QueueHeldTest : public test::QueueCommandsTest {
protected:
    void SetUp() override {
        test::QueueCommandsTest::SetUp();
        // The installed catalogue is replaced by one pointing at FStalled, signed with the test
        // key; FStalled, a member, is constructed before SetUp runs, so its catalogue text is
        // available here.
        test::SignWithTestKey(FFolder.Write("program/UploadServices.enc", FStalled.DemoCatalogueText()));
        ASSERT_EQ(
            RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
                .ExitCode,
            0);
    }

    // The process that the queue's lock file names.
    pid_t Holder() const {
        // The lock file's text names the holding process as "(process N)" and the regex takes N;
        // when it is missing, the expectation fails and -1 is returned rather than calling stoi on
        // nothing.
        const std::string holder = ReadWholeFile(QueueLockFileName(FBatch));
        std::smatch match;
        EXPECT_TRUE(std::regex_search(holder, match, std::regex("\\(process ([0-9]+)\\)"))) << holder;
        return match.empty() ? -1 : static_cast<pid_t>(std::stoi(match[1]));
    }

    // The --stall-path option makes this website leave requests to /open/upload unanswered.
    test::TDemoWebsiteProcess FStalled{{"--stall-path", "/open/upload"}};
};

TEST_F(QueueHeldTest, ARunHoldsItsQueueAgainstEveryOtherChangeAndAKilledRunLetsGo) {
    test::TChildProcess run(test::CliProgram(), {"upload", "--json", "--batch", FBatch});
    // Waiting for row-started makes sure the run holds the lock before the other commands try the
    // queue; it waits at most 60 s.
    ASSERT_THAT(run.ReadLine(60s), HasSubstr("\"event\":\"row-started\""));

    const struct {
        std::vector<std::string> arguments;
    } refused[] = {
        {{"upload", "--batch", FBatch}},
        {{"add", FSecond, "--website", "DemoTube Open", "--batch", FBatch}},
        {{"remove", "1", "--batch", FBatch}},
        {{"edit", "1", "--title", "Other", "--batch", FBatch}},
        {{"clear", "--yes", "--batch", FBatch}},
    };
    for (const auto& c : refused) {
        const TRun other = RunCli(c.arguments);
        EXPECT_EQ(other.ExitCode, 1) << ::testing::PrintToString(c.arguments);
        // Each refusal names the holder's process, read afresh from the lock file.
        EXPECT_THAT(other.Err,
                    HasSubstr("is in use by quillora-cli (process " + std::to_string(Holder()) + ") since "))
            << ::testing::PrintToString(c.arguments);
    }
    ASSERT_EQ(Queue().size(), 1u) << "nothing was lost or changed";
    EXPECT_EQ(Queue().front()->Title, "First clip");
    const TRun list = RunCli({"list", "--batch", FBatch});
    EXPECT_EQ(list.ExitCode, 0) << "reading a held queue is allowed";

    ::kill(Holder(), SIGKILL);
    // A child killed by a signal is reported as 128 plus the signal, 137 for SIGKILL. The killed
    // run had no chance to release anything, so the add that follows succeeds only if a lock whose
    // process is gone no longer holds.
    EXPECT_EQ(run.Stop(), 128 + SIGKILL);
    const TRun add =
        RunCli({"add", FSecond, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch});
    EXPECT_EQ(add.ExitCode, 0) << add.Err;
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_TRUE(fs::is_empty(FStalled.Storage())) << "nothing was published";
}

TEST_F(QueueHeldTest, AnUploadCutOffComesBackInterruptedAndGoesAgainOnlyWhenReset) {
    test::TChildProcess run(test::CliProgram(), {"upload", "--json", "--batch", FBatch});
    // The row's first request is on its way to the website, which never answers it.
    ASSERT_THAT(run.ReadLine(60s), HasSubstr("\"event\":\"row-started\""));
    ASSERT_EQ(Queue().size(), 1u);
    // The row is marked interrupted on disk by the time row-started appears, before the website
    // answers, so a kill at any later point leaves that mark.
    EXPECT_TRUE(IsUploadInterrupted(Queue().front().get()));
    EXPECT_THAT(ReadWholeFile(FBatch), HasSubstr(" Status=\"Interrupted: may have been uploaded\" "));

    ::kill(Holder(), SIGKILL);
    EXPECT_EQ(run.Stop(), 128 + SIGKILL);
    // A website that would keep whatever it is sent.
    test::SignWithTestKey(FFolder.Write("program/UploadServices.enc", FWebsite.DemoCatalogueText()));
    const TRun again = RunCli({"upload", "--json", "--batch", FBatch});
    EXPECT_EQ(again.ExitCode, 1) << again.Out << again.Err;
    EXPECT_THAT(again.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":1,\"reason\":\"interrupted\""));
    EXPECT_THAT(again.Out,
                HasSubstr("reset the row (quillora-cli reset 1 --batch " + FBatch + ") to upload it again"));
    EXPECT_TRUE(fs::is_empty(FWebsite.Storage())) << "nothing was sent again";
    EXPECT_THAT(RunCli({"list", "--batch", FBatch}).Out, HasSubstr("Interrupted: may have been uploaded"));

    // Only after the reset does the next run send the file.
    const TRun reset = RunCli({"reset", "1", "--batch", FBatch});
    ASSERT_EQ(reset.ExitCode, 0) << reset.Err;
    const TRun afterReset = RunCli({"upload", "--batch", FBatch});
    EXPECT_EQ(afterReset.ExitCode, 0) << afterReset.Out << afterReset.Err;
    EXPECT_EQ(ReadWholeFile(FWebsite.Storage() / "1"), ReadWholeFile(FFirst));
    EXPECT_EQ(Queue().front()->Results.Status, "Uploaded");
}

// A program's memory holds passwords: the system writes no core file of it.
TEST_F(QueueHeldTest, TheProgramWritesNoCoreFile) {
    test::TChildProcess run(test::CliProgram(), {"upload", "--json", "--batch", FBatch});
    ASSERT_THAT(run.ReadLine(60s), HasSubstr("\"event\":\"row-started\""));
    // Both the soft and the hard core file size limit of the running holder read 0.
    EXPECT_THAT(ReadWholeFile("/proc/" + std::to_string(Holder()) + "/limits"),
                ::testing::ContainsRegex("Max core file size +0 +0 "));
}

} // namespace
} // namespace quillora
