#include "CliFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;

// Run on a desktop session of its own: a session bus with a keyring, whose threads start before the
// upload begins.
class InterruptTest : public test::QueueCommandsTest {};

TEST_F(InterruptTest, CtrlCStopsTheUploadWithTheStoppedRowTheSummaryAndExitCode130) {
    const TRun account =
        RunCli({"account", "set", "DemoTube", "--username", "demo", "--password-stdin"}, "demo\n");
    ASSERT_EQ(account.ExitCode, 0) << account.Err;
    ASSERT_THAT(account.Err, ::testing::Not(HasSubstr("no keyring answers")));
    const std::string large = FFolder.Write("videos/Large.mp4", std::string(4 << 20, 'l')).string();
    for (const std::string& file : {large, FSecond}) {
        const TRun added =
            RunCli({"add", file, "--website", "DemoTube", "--field", "PLAYLIST=Trips", "--batch", FBatch});
        ASSERT_EQ(added.ExitCode, 0) << added.Err;
    }

    // Slowed down so that the signal comes in the middle of the first file.
    const TRun run = test::RunCliInterrupted({"upload", "--json", "--limit-rate", "64K", "--batch", FBatch},
                                             "{\"event\":\"progress\"");
    EXPECT_EQ(run.ExitCode, 130) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"row-finished\",\"row\":1,\"outcome\":\"stopped\""));
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":2,\"reason\":\"not-run\""));
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"summary\",\"uploaded\":0,\"failed\":0,\"stopped\":1,"
                                   "\"need_editing\":0,\"missing\":0,\"not_run\":1,\"error\":\"\"}"));
    EXPECT_THAT(run.Err, HasSubstr("quillora-cli: the run was stopped"));
    EXPECT_EQ(Queue().at(0)->Results.Status, "Stopped");
    EXPECT_EQ(Queue().at(1)->Results.Status, "Ready to upload");
}

} // namespace
} // namespace quillora
