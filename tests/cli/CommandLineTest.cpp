/*
 * Runs quillora-cli as a child process through RunCli and checks what it says back: the usage each
 * group and command gives for help, the messages and exit code 2 for mistakes, and where the
 * switches --debug and --quiet are taken as switches. It also calls the help wrapper and shell
 * quoting of cli/uConsole.h directly. The CommandLineTest cases lean on QueueCommandsTest for the
 * files FFirst, the batch FBatch, Queue() and FWebsite. The HelpTextTest cases need no fixture.
 */
#include "CliFixture.h"
#include "cli/uConsole.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace quillora {
namespace {

using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Adds no members; these tests get QueueCommandsTest's files, batch and demo website under a suite
// name of their own.
class CommandLineTest : public test::QueueCommandsTest {};

// The lines of `text` longer than `columns`, in order. getline drops the '\n', so only the visible
// characters count, in bytes. With columns 79, a line of 80 characters is returned and one of 79
// is not.
std::vector<std::string> LinesWiderThan(const std::string& text, std::size_t columns) {
    std::vector<std::string> wide;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > columns) {
            wide.push_back(line);
        }
    }
    return wide;
}

TEST_F(CommandLineTest, EveryGroupAndCommandAnswersHelpWithItsUsage) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string usage;
    } cases[] = {
        {{"--help"}, 0, "Usage: quillora-cli [--debug] [--quiet] COMMAND"},
        {{"account", "--help"}, 0, "Usage: quillora-cli account COMMAND"},
        {{"catalogue", "-h"}, 0, "Usage: quillora-cli catalogue COMMAND"},
        {{"help", "account"}, 0, "Usage: quillora-cli account COMMAND"},
        {{"help", "catalogue", "verify"}, 0, "Usage: quillora-cli catalogue verify FILE"},
        {{"account", "set", "--help"}, 0, "Usage: quillora-cli account set WEBSITE"},
        {{"show", "-h"}, 0, "Usage: quillora-cli show N"},
        {{"websites", "--help"}, 0, "Usage: quillora-cli websites [--json]"},
        {{"account"}, 2, "Usage: quillora-cli account COMMAND"},
        {{"catalogue"}, 2, "Usage: quillora-cli catalogue COMMAND"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.arguments);
        // Help asked for ends with 0, while a group named without a command ends with 2. Either
        // way the usage goes to standard output.
        EXPECT_EQ(run.ExitCode, c.exitCode) << ::testing::PrintToString(c.arguments) << run.Err;
        EXPECT_THAT(run.Out, StartsWith(c.usage)) << ::testing::PrintToString(c.arguments);
        // "unknown" in the errors would mean a help argument was read as a command or option.
        EXPECT_THAT(run.Err, Not(HasSubstr("unknown"))) << ::testing::PrintToString(c.arguments);
        // Without a terminal the help is wrapped to 80 columns.
        EXPECT_THAT(LinesWiderThan(run.Out, 79), ::testing::IsEmpty())
            << ::testing::PrintToString(c.arguments);
    }
    // Beyond its first usage line, a group's help also names its commands.
    EXPECT_THAT(RunCli({"websites", "--help"}).Out, HasSubstr("websites show NAME"));
    EXPECT_THAT(RunCli({"account", "--help"}).Out, HasSubstr("account verify WEBSITE"));
}

TEST_F(CommandLineTest, AMistakeIsNamedWithTheUsageOrTheNearestName) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"show"}, "quillora-cli: show: missing the row number N\nUsage: quillora-cli show N [--batch FILE]"},
        {{"move", "1"}, "quillora-cli: move: missing the direction up or down\nUsage: quillora-cli move N"},
        {{"account", "set"}, "quillora-cli: account set: missing the website NAME\n"},
        {{"catalogue", "pack", "in.xml"}, "catalogue pack: missing the file to write OUT.enc\n"},
        {{"upload", "--dryrun"}, "upload: unknown option \"--dryrun\" (did you mean \"--dry-run\"?)"},
        {{"list", "--jsn"}, "list: unknown option \"--jsn\" (did you mean \"--json\"?)"},
        {{"acount", "list"}, "unknown command \"acount\" (did you mean \"account\"?)"},
        {{"account", "lst"}, "unknown account command \"lst\" (did you mean \"account list\"?)"},
        {{"help", "catalogue", "chek"},
         "unknown catalogue command \"chek\" (did you mean \"catalogue check\"?)"},
    };
    // HasSubstr, so a message may sit after the "quillora-cli: " prefix, which some of the
    // expected texts leave out.
    for (const auto& c : cases) {
        const TRun run = RunCli(c.arguments);
        EXPECT_EQ(run.ExitCode, 2) << ::testing::PrintToString(c.arguments);
        EXPECT_THAT(run.Err, HasSubstr(c.message)) << ::testing::PrintToString(c.arguments);
    }
}

// The program's switches are taken before the command or as arguments of their own, never out of an
// option's value.
TEST_F(CommandLineTest, SwitchesAreNeverTakenOutOfAnOptionsValue) {
    // "--debug" follows --title and "-q" follows --description, so each must be taken as that
    // option's value.
    const TRun added = RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann",
                               "--title", "--debug", "--description", "-q", "--batch", FBatch});
    ASSERT_EQ(added.ExitCode, 0) << added.Err;
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue().front()->Title, "--debug");
    EXPECT_EQ(Queue().front()->Description, "-q");
    // An empty error stream shows that neither value acted as a switch.
    EXPECT_EQ(added.Err, "") << "neither debug lines nor anything else";

    // Before the command and among its options they are switches.
    EXPECT_THAT(RunCli({"--quiet", "list", "--batch", FBatch}).Err, "");
    EXPECT_THAT(RunCli({"clear", "--yes", "--batch", FBatch}).Err, HasSubstr("The queue is empty."));
    // The clear above emptied the queue, so a row is added again for remove to take.
    ASSERT_EQ(
        RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
            .ExitCode,
        0);
    // A "-q" after the command's options still quiets it: remove writes nothing to standard error.
    EXPECT_EQ(RunCli({"remove", "1", "--batch", FBatch, "-q"}).Err, "") << "a switch among the options";
    // --debug among a command's options turns debug lines on; they name the website's URL. The
    // password comes on standard input through --password-stdin.
    const TRun debug = RunCli(
        {"account", "verify", "DemoTube", "--debug", "--username", "demo", "--password-stdin"}, "demo\n");
    EXPECT_THAT(debug.Err, HasSubstr(FWebsite.URL("/")));
}

TEST(HelpTextTest, LinesAreBrokenAtBlanksToTheWidth) {
    const struct {
        std::string text;
        std::size_t width;
        std::string wrapped;
    } cases[] = {
        {"short line\n", 40, "short line\n"},
        {"Usage: quillora-cli add FILE... [--website NAME]... [--title T]\n", 40,
         "Usage: quillora-cli add FILE...\n       [--website NAME]... [--title T]\n"},
        {"  --dry-run   say which rows would go and which are skipped\n", 40,
         "  --dry-run   say which rows would go\n              and which are skipped\n"},
        {"  add FILE... [--category C] [--language L]\n      add files to the queue, a row each\n", 30,
         "  add FILE... [--category C]\n      [--language L]\n      add files to the queue,\n      a row "
         "each\n"},
        {"a-word-wider-than-the-line stays\n", 21, "a-word-wider-than-the-line\nstays\n"},
    };
    // A continuation line takes the indentation of the text it continues. With width 40, "Usage:
    // quillora-cli add FILE..." is 31 characters, and " [--website" would make it 42, so the rest
    // goes on a line indented 7 spaces, under "quillora-cli". A word wider than the width stays
    // whole on a line of its own.
    for (const auto& c : cases) {
        EXPECT_EQ(cli::WrappedText(c.text, c.width), c.wrapped) << c.text;
    }
}

TEST(HelpTextTest, HintsQuoteWhatAShellWouldSplit) {
    const std::pair<std::string, std::string> cases[] = {
        {"DemoTube", "DemoTube"},
        {"Wikimedia Commons / MediaWiki", "'Wikimedia Commons / MediaWiki'"},
        {"Tom's site", "'Tom'\\''s site'"},
        {"", "''"},
    };
    // Names a shell would split or unquote are put in single quotes. An inner ' is written '\''
    // (close, escaped quote, reopen), and an empty name becomes '' so it stays one argument.
    for (const auto& [name, word] : cases) {
        EXPECT_EQ(cli::ShellWord(name), word);
    }
}

TEST_F(CommandLineTest, NoHintToSaveAnAccountForAWebsiteThatNeedsNone) {
    const TRun open = RunCli({"account", "verify", "DemoTube Open"});
    EXPECT_EQ(open.ExitCode, 1);
    EXPECT_THAT(open.Err, HasSubstr("DemoTube Open needs no account"));
    // For a website that needs no account, neither account verify nor websites show may suggest
    // account set.
    EXPECT_THAT(open.Err, Not(HasSubstr("account set")));
    EXPECT_THAT(RunCli({"websites", "show", "DemoTube Open"}).Out, Not(HasSubstr("account set")));
}

} // namespace
} // namespace quillora
