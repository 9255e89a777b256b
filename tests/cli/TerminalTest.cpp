/*
 * Runs the command line with a terminal at its input or output, or with plain pipes. It checks
 * three things a person at a keyboard would see: cancelling the login question with Ctrl-D,
 * colouring statuses only for terminals that can show them, and asking the keyring only in
 * commands that need passwords. The fixture queues one row that needs an account and one that does
 * not. It also points the session bus at a socket that does not exist, so any keyring use prints a
 * notice.
 */
#include "CliFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::RunCli;
using test::RunCliOnTerminal;
using test::TRun;
using test::TScopedEnv;
using test::TTerminalAt;
using ::testing::HasSubstr;
using ::testing::Not;

// This is part of the notice printed when no keyring answers. Its absence from standard error
// shows the keyring was not asked.
constexpr const char* kKeyringNotice = "no keyring answers";

// A queue of two rows: DemoTube, which needs an account (none is saved), and DemoTube Open, which
// does not; no desktop bus answers, so that any use of the keyring shows its notice.
class TerminalTest : public test::QueueCommandsTest {
protected:
    void SetUp() override {
        test::QueueCommandsTest::SetUp();
        ASSERT_EQ(
            RunCli({"add", FFirst, "--website", "DemoTube", "--field", "PLAYLIST=Trips", "--batch", FBatch})
                .ExitCode,
            0);
        ASSERT_EQ(
            RunCli({"add", FSecond, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
                .ExitCode,
            0);
    }

    // The path names no file in the temporary folder, so connecting to this bus fails.
    TScopedEnv FNoBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (FFolder.Path() / "no-bus").string()};
    // NO_COLOR is set empty, and the xterm case below shows statuses are still coloured with this
    // value.
    TScopedEnv FColours{"NO_COLOR", ""};
};

TEST_F(TerminalTest, CtrlDAtTheLoginQuestionCancelsAndTheRowsLeftAreToldAsNotRun) {
    // Ctrl-D is the only input, so the user-name question for row 1 meets end of input. The run
    // exits 1, row 1 is stopped and row 2 is reported as not run.
    const TRun run = RunCliOnTerminal({"upload", "--batch", FBatch}, TTerminalAt::Input, "\x04");
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_THAT(run.Err,
                HasSubstr("DemoTube needs an account (Enter without a user name or Ctrl-D cancels the "
                          "run).\nUser name: "));
    EXPECT_THAT(run.Out, HasSubstr("row 1: DemoTube: First clip.mp4: Stopped"));
    EXPECT_THAT(run.Out, HasSubstr("row 2: DemoTube Open: Second.mp4: not run: "));
    EXPECT_THAT(run.Out,
                HasSubstr("0 uploaded, 0 failed, 0 need editing, 0 missing, 1 stopped, 1 not run\n"));

    // The same cancel in JSON form gives a row-skipped event for row 2 and a summary counting one
    // stopped row and one not run.
    const TRun json = RunCliOnTerminal({"upload", "--json", "--batch", FBatch}, TTerminalAt::Input, "\x04");
    EXPECT_THAT(json.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":2,\"reason\":\"not-run\""));
    EXPECT_THAT(json.Out, HasSubstr("\"stopped\":1,\"need_editing\":0,\"missing\":0,\"not_run\":1,"));
}

TEST_F(TerminalTest, ADumbTerminalGetsNoEscapeCodes) {
    {
        // The variable is scoped to this block so that TERM reverts before the dumb-terminal case.
        const TScopedEnv term("TERM", "xterm");
        EXPECT_THAT(RunCliOnTerminal({"list", "--batch", FBatch}, TTerminalAt::Output).Out,
                    HasSubstr("\x1b["))
            << "statuses are coloured on a terminal";
    }
    const TScopedEnv term("TERM", "dumb");
    const TRun list = RunCliOnTerminal({"list", "--batch", FBatch}, TTerminalAt::Output);
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_THAT(list.Out, HasSubstr("Ready to upload"));
    EXPECT_THAT(list.Out, Not(HasSubstr("\x1b")));
}

TEST_F(TerminalTest, OnlyCommandsThatNeedPasswordsAskTheKeyringAndQuietSilencesItsNotice) {
    const std::vector<std::vector<std::string>> readOnly = {
        {"websites"},
        {"websites", "--json"},
        {"websites", "show", "DemoTube"},
        {"list", "--batch", FBatch},
        {"show", "1", "--batch", FBatch},
        {"report", "--batch", FBatch},
        {"upload", "--dry-run", "--json", "--batch", FBatch},
    };
    // None of these commands reads a password, so each must succeed without the keyring notice,
    // including the JSON dry run.
    for (const auto& arguments : readOnly) {
        const TRun run = RunCli(arguments);
        EXPECT_EQ(run.ExitCode, 0) << ::testing::PrintToString(arguments) << run.Err;
        EXPECT_THAT(run.Err, Not(HasSubstr(kKeyringNotice))) << ::testing::PrintToString(arguments);
    }
    // The plain dry run still reports that no account is saved for DemoTube, with no keyring
    // notice.
    EXPECT_THAT(RunCli({"upload", "--dry-run", "--batch", FBatch}).Out,
                HasSubstr("row 1: DemoTube: First clip.mp4: would upload (no account saved"));

    // An upload reads the passwords; the notice is chatter, which --quiet leaves out.
    EXPECT_THAT(RunCli({"upload", "--rows", "2", "--batch", FBatch}).Err, HasSubstr(kKeyringNotice));
    // The run above uploaded row 2. Resetting it puts the row back in the queue, so the quiet run
    // uploads it again.
    ASSERT_EQ(RunCli({"reset", "2", "--batch", FBatch}).ExitCode, 0);
    const TRun quiet = RunCli({"upload", "--rows", "2", "--batch", FBatch, "--quiet"});
    EXPECT_EQ(quiet.ExitCode, 0) << quiet.Err;
    EXPECT_EQ(quiet.Err, "");
}

} // namespace
} // namespace quillora
