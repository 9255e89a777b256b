/*
 * Tests the commands that inspect and mend queue rows: show, edit, move, remove, clear, reset,
 * upload with --rows and --dry-run, the JSON outputs, the account commands and the help. SetUp
 * adds three rows through Add, the second left needing its playlist, and the tests run commands
 * through Cli, which appends --batch, then compare exit codes, messages and the queue read back
 * with Queue() or Titles().
 */
#include "CliFixture.h"
#include "common/uFileUtils.h"
#include "settings/uRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A queue of three rows: the first ready for DemoTube Open, the second needing its playlist for
// DemoTube, the third ready for DemoTube Open.
class QueueMendingTest : public test::QueueCommandsTest {
protected:
    void SetUp() override {
        test::QueueCommandsTest::SetUp();
        // Rows are numbered 1 to 3 in this order, which every test here relies on.
        Add({FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann"}, 0);
        Add({FFirst, "--website", "DemoTube"}, 1); // kept, needing its playlist
        Add({FSecond, "--website", "DemoTube Open", "--field", "AUTHOR=Bob"}, 0);
    }

    // The arguments arrive by value, so inserting "add" and --batch changes only this copy; an
    // ASSERT here ends only this helper on failure, and SetUp goes on with the next add.
    void Add(std::vector<std::string> arguments, int exitCode) {
        arguments.insert(arguments.begin(), "add");
        arguments.insert(arguments.end(), {"--batch", FBatch});
        const TRun run = RunCli(arguments);
        ASSERT_EQ(run.ExitCode, exitCode) << run.Err;
    }

    // The websites and account commands take no batch, so they are run with RunCli instead.
    TRun Cli(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--batch", FBatch});
        return RunCli(arguments);
    }

    // Website and title joined by a slash, in queue order, so one comparison checks both the rows
    // and their order.
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const auto& item : Queue()) {
            titles.push_back(item->Website + "/" + item->Title);
        }
        return titles;
    }
};

struct TCommandCase {
    std::vector<std::string> arguments;
    int exitCode;
    // Compared as a substring, not the whole text.
    std::string message; // on standard error
};

TEST_F(QueueMendingTest, TheQueueActionsRulesRefuseWhatTheyDoNotAllow) {
    // Exit code 1 refuses what the queue's state rules out, such as moving past either end or
    // resetting a row not uploaded; 2 marks input wrong in itself, such as an unknown direction,
    // row 0 or 4 of 3, a clear without --yes or a misspelt category, which gets the nearest known
    // name.
    const std::vector<TCommandCase> cases = {
        {{"move", "1", "up"}, 1, "row 1 is the first row already"},
        {{"move", "3", "down"}, 1, "row 3 is the last row already"},
        {{"move", "2", "sideways"}, 2, "move takes up or down"},
        {{"reset", "1"}, 1, "row 1 was not uploaded: only uploaded rows are reset"},
        {{"remove", "4"}, 2, "there is no row 4: the queue has 3 rows"},
        {{"show", "0"}, 2, "\"0\" is no row number"},
        {{"clear"}, 2, "confirm it with --yes"},
        {{"edit", "2", "--category", "Musik"}, 2, "unknown category \"Musik\" (did you mean \"Music\"?)"},
    };
    for (const auto& c : cases) {
        const TRun run = Cli(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << ::testing::PrintToString(c.arguments) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr(c.message)) << ::testing::PrintToString(c.arguments);
    }
    EXPECT_THAT(Titles(),
                ElementsAre("DemoTube Open/First clip", "DemoTube/First clip", "DemoTube Open/Second"))
        << "nothing changed";
}

// A value the website's form refuses is stored all the same, so that nothing typed is lost, but the
// command fails and names the field and its rule.
TEST_F(QueueMendingTest, AnEditTheFormRefusesKeepsTheRowNeedingEditingAndFails) {
    const TRun edit = Cli({"edit", "1", "--field", "AUTHOR=A"});
    EXPECT_EQ(edit.ExitCode, 1);
    EXPECT_THAT(edit.Out, HasSubstr("row 1: DemoTube Open: First clip.mp4: Needs editing (Your name: "));
    EXPECT_THAT(edit.Err, HasSubstr("row 1 is kept but needs editing: Your name: the text must be at least 2 "
                                    "characters long"));
    // The refused value, one character where 2 are needed, is what the row holds; editing it to
    // Ann mends the row and the command exits 0.
    EXPECT_EQ(Queue().at(0)->CustomFields.at(0).Value, "A");
    EXPECT_EQ(Cli({"edit", "1", "--field", "AUTHOR=Ann"}).ExitCode, 0);
}

TEST_F(QueueMendingTest, RowsAreShownEditedMovedRemovedAndCleared) {
    const TRun show = Cli({"show", "2"});
    ASSERT_EQ(show.ExitCode, 0) << show.Err;
    EXPECT_THAT(show.Out, HasSubstr("  Website:      DemoTube\n"));
    // Categories are shown by name with their stored value in brackets.
    EXPECT_THAT(show.Out, HasSubstr("  Category:     Film & Animation (1)\n"));
    EXPECT_THAT(show.Out, HasSubstr("  Status:       Needs editing\n"));
    EXPECT_THAT(show.Out, HasSubstr("  To mend:      Playlist: "));

    const TRun edit = Cli({"edit", "2", "--field", "PLAYLIST=Trips", "--category", "Travel", "--language",
                           "Deutsch", "--title", "Sea"});
    ASSERT_EQ(edit.ExitCode, 0) << edit.Err;
    EXPECT_EQ(edit.Out, "row 2: DemoTube: First clip.mp4: Ready to upload\n");
    const auto edited = Queue().at(1);
    EXPECT_EQ(edited->Title, "Sea");
    // Travel is stored as its value 3, and Deutsch as its code de.
    EXPECT_EQ(edited->Category, "3") << "the value of the name shown";
    EXPECT_EQ(edited->Language, "de");

    // After the move the order is Sea, First clip, Second, and remove "1,3" takes the first and
    // third of those in one command.
    ASSERT_EQ(Cli({"move", "2", "up"}).ExitCode, 0);
    EXPECT_THAT(Titles(), ElementsAre("DemoTube/Sea", "DemoTube Open/First clip", "DemoTube Open/Second"));
    ASSERT_EQ(Cli({"remove", "1,3"}).ExitCode, 0);
    EXPECT_THAT(Titles(), ElementsAre("DemoTube Open/First clip"));
    ASSERT_EQ(Cli({"clear", "--yes"}).ExitCode, 0);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(QueueMendingTest, AnUploadedRowIsResetNotEdited) {
    // --rows 3 uploads only row 3; being the website's first upload it lands at /watch/1.
    const TRun upload = Cli({"upload", "--rows", "3"});
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;
    EXPECT_THAT(upload.Out,
                HasSubstr("row 3: DemoTube Open: Second.mp4: Uploaded: " + FWebsite.URL("/watch/1")));
    EXPECT_THAT(upload.Out, Not(HasSubstr("row 1"))) << "only the row asked for";

    const TRun edit = Cli({"edit", "3", "--title", "Again"});
    EXPECT_EQ(edit.ExitCode, 1);
    // An uploaded row refuses edits; reset puts it back to Ready to upload and empties its URL.
    EXPECT_THAT(edit.Err, HasSubstr("row 3 was uploaded: reset it first"));
    const TRun reset = Cli({"reset", "3"});
    ASSERT_EQ(reset.ExitCode, 0) << reset.Err;
    EXPECT_EQ(reset.Out, "row 3: DemoTube Open: Second.mp4: Ready to upload\n");
    EXPECT_EQ(Queue().at(2)->Results.VideoURL, "");
}

TEST_F(QueueMendingTest, EveryRowNotUploadedIsToldAndTheExitCodeSaysSo) {
    // With FSecond deleted the three rows end three ways, uploaded, needing editing and file
    // missing, and any row not uploaded makes the exit code 1.
    fs::remove(FSecond);
    const TRun run = Cli({"upload"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Out, HasSubstr("row 1: DemoTube Open: First clip.mp4: Uploaded: "));
    EXPECT_THAT(run.Out, HasSubstr("row 2: DemoTube: First clip.mp4: skipped: Playlist: "));
    EXPECT_THAT(run.Out,
                HasSubstr("row 3: DemoTube Open: Second.mp4: skipped: the file " + FSecond + " is gone"));
    EXPECT_THAT(run.Out, HasSubstr("1 uploaded, 0 failed, 1 need editing, 1 missing\n"));
    // The progress counter on standard error counts only rows that are sent, so it reads [1/1].
    EXPECT_THAT(run.Err, HasSubstr("[1/1] row 1: DemoTube Open: First clip.mp4")) << "uploads are counted";

    // On this second run row 1 is skipped as already uploaded, and each skip carries its reason in
    // JSON.
    const TRun json = Cli({"upload", "--json"});
    EXPECT_EQ(json.ExitCode, 1);
    EXPECT_TRUE(test::IsJsonLines(json.Out)) << json.Out;
    EXPECT_THAT(json.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":1,\"reason\":\"uploaded\""));
    EXPECT_THAT(json.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":2,\"reason\":\"needs-editing\""));
    EXPECT_THAT(json.Out, HasSubstr("{\"event\":\"row-skipped\",\"row\":3,\"reason\":\"missing-file\""));
}

TEST_F(QueueMendingTest, ADryRunTellsWhatWouldGoAndSendsNothing) {
    const TRun run = Cli({"upload", "--dry-run"});
    // A dry run exits 1 when any chosen row would not go; limited to rows 1 and 3 it exits 0.
    EXPECT_EQ(run.ExitCode, 1) << "row 2 would not go";
    EXPECT_EQ(run.Out, "row 1: DemoTube Open: First clip.mp4: would upload (no account needed)\n"
                       "row 2: DemoTube: First clip.mp4: skipped: Playlist: Please fill in all fields.\n"
                       "row 3: DemoTube Open: Second.mp4: would upload (no account needed)\n");
    // Nothing reaches the website's storage.
    EXPECT_TRUE(fs::is_empty(FWebsite.Storage()));
    const TRun json = Cli({"upload", "--dry-run", "--json", "--rows", "1,3"});
    EXPECT_EQ(json.ExitCode, 0);
    EXPECT_TRUE(test::IsJsonLines(json.Out)) << json.Out;
}

TEST_F(QueueMendingTest, JsonOutputsAreJson) {
    const std::vector<std::vector<std::string>> commands = {
        {"list", "--json", "--batch", FBatch},      {"show", "1", "--json", "--batch", FBatch},
        {"report", "--json", "--batch", FBatch},    {"websites", "--json"},
        {"websites", "show", "DemoTube", "--json"}, {"catalogue", "list", "--json"},
    };
    for (const auto& arguments : commands) {
        const TRun run = RunCli(arguments);
        EXPECT_EQ(run.ExitCode, 0) << ::testing::PrintToString(arguments) << run.Err;
        EXPECT_TRUE(test::IsJsonLines(run.Out)) << ::testing::PrintToString(arguments) << run.Out;
    }
    // JSON rows are numbered from 1, like the text output.
    EXPECT_THAT(RunCli({"list", "--json", "--batch", FBatch}).Out,
                HasSubstr("\"row\":2,\"website\":\"DemoTube\""));
}

TEST_F(QueueMendingTest, WrongNamesAreRefusedWithTheValidOnes) {
    // The settings file is read first so that the end can show the refused commands wrote nothing
    // to it.
    const std::string settings = ReadWholeFile(RegistryFileName());
    const std::vector<TCommandCase> cases = {
        {{"add", FFirst, "--website", "DemoTub"},
         2,
         "unknown website \"DemoTub\" (did you mean \"DemoTube\""},
        {{"add", FFirst, "--website", "DemoTube", "--language", "German"},
         2,
         "unknown language \"German\"; known: English (en), Deutsch (de)"},
        {{"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHR=Ann"},
         2,
         "unknown field \"AUTHR\" (did you mean \"AUTHOR\"?)"},
        {{"uplod"}, 2, "unknown command \"uplod\" (did you mean \"upload\"?)"},
        {{"account", "verfy", "DemoTube"}, 2, "did you mean \"account verify\"?"},
        {{"websites", "show", "Nowhere"}, 2, "unknown website \"Nowhere\""},
        {{"list", "--batch", (FFolder.Path() / "missing.xml").string()}, 1, "there is no batch file"},
        {{"account", "set", "DemoTub", "--username", "me"}, 2, "unknown website \"DemoTub\""},
        {{"account", "set", "DemoTube", "--username", "me", "--password-stdin"}, 1, "the password is empty"},
        {{"account", "verify", "DemoTube"}, 1, "no account is saved for DemoTube"},
        {{"account", "forget", "Elsewhere"}, 2, "unknown website \"Elsewhere\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (arguments.front() == "add") {
            arguments.insert(arguments.end(), {"--batch", FBatch});
        }
        // Standard input is a lone newline, so --password-stdin reads an empty password; only add
        // needs --batch, so only it gets one.
        const TRun run = RunCli(arguments, "\n");
        EXPECT_EQ(run.ExitCode, c.exitCode) << ::testing::PrintToString(arguments) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr(c.message)) << ::testing::PrintToString(arguments);
    }
    // Still three rows: no refused add kept a row.
    EXPECT_EQ(Queue().size(), 3u);
    EXPECT_EQ(ReadWholeFile(RegistryFileName()), settings) << "no settings were written";
}

TEST_F(QueueMendingTest, VerifyingAnAccountTellsARefusalFromAWebsiteThatCannotBeReached) {
    // The demo website accepts demo as the password and refuses anything else; a refusal exits 1
    // with "did not accept" on standard output.
    const TRun accepted =
        RunCli({"account", "verify", "DemoTube", "--username", "demo", "--password-stdin"}, "demo\n");
    EXPECT_EQ(accepted.ExitCode, 0) << accepted.Err;
    const TRun refused =
        RunCli({"account", "verify", "DemoTube", "--username", "demo", "--password-stdin"}, "no\n");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Out, HasSubstr("did not accept"));
    // A user name saved without a password is listed, a password never.
    RunCli({"account", "set", "DemoTube", "--username", "demo"});
    EXPECT_EQ(RunCli({"account", "list"}).Out, "DemoTube: demo (no password saved)\n");

    // With the website stopped, verify still exits 1 but writes nothing on standard output and
    // says on standard error that it could not ask, which keeps an outage apart from a refusal.
    ASSERT_TRUE(FWebsite.Stop());
    const TRun unreachable =
        RunCli({"account", "verify", "DemoTube", "--username", "demo", "--password-stdin"}, "demo\n");
    EXPECT_EQ(unreachable.ExitCode, 1);
    EXPECT_EQ(unreachable.Out, "");
    EXPECT_THAT(unreachable.Err, HasSubstr("DemoTube could not be asked: "));
}

TEST_F(QueueMendingTest, EachCommandExplainsItself) {
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"upload", "--help"}, {"help", "upload"}}) {
        const TRun run = RunCli(arguments);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_THAT(run.Out, HasSubstr("Usage: quillora-cli upload [--rows N,M...] [--dry-run]"));
        EXPECT_THAT(run.Out, HasSubstr("--dry-run "));
    }
    const TRun website = RunCli({"websites", "show", "DemoTube"});
    EXPECT_THAT(website.Out, HasSubstr("DemoTube: needs an account"));
    // websites show lists each field with its option and its rules and, for a choice, the names
    // with their stored values.
    EXPECT_THAT(website.Out,
                HasSubstr("  Title (--title): required; 3 to 100 characters; without any of <>\n"));
    EXPECT_THAT(website.Out, HasSubstr("      one of: Film & Animation (1), Music (2), Travel (3)\n"));
    EXPECT_THAT(website.Out, HasSubstr("  Playlist (--field PLAYLIST=...): required"));
    // --quiet leaves standard error empty for a command that succeeds.
    const TRun quiet = RunCli({"--quiet", "clear", "--yes", "--batch", FBatch});
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Err, "");
}

} // namespace
} // namespace quillora
