/*
 * Runs the command-line program's account commands in a temporary folder, which the fixture's
 * environment variables make the program, configuration and data folders. One test checks that a
 * save that cannot be written exits 1, names the settings file and leaves it unchanged. The other
 * checks that hints quote a website name with blanks.
 */
#include "CatalogueTrust.h"
#include "ChildLimits.h"
#include "CliProcess.h"
#include "common/uFileUtils.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <TestEnvironment.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TRun;
using test::TScopedEnv;
using test::TTempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

class AccountCommandsTest : public ::testing::Test {
protected:
    // FFolder is declared first because the environment members below are built from its path, and
    // members are built in declaration order.
    TTempFolder FFolder;
    TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

TEST_F(AccountCommandsTest, AnAccountThatCannotBeSavedIsAnErrorNamingTheSettingsFile) {
    test::SignWithTestKey(
        FFolder.Write("program/UploadServices.enc", ReadWholeFile(QUILLORA_SHIPPED_CATALOGUE)));
    WriteRegString(SiteKey("DemoTube"), "Username", "old-user");
    // A settings file over 4096 bytes: the command's writes of it fail as on a full disk.
    WriteRegString(kSettingsKey, "Padding", std::string(8192, 'p'));
    const std::string before = ReadWholeFile(RegistryFileName());
    // The command runs in a child under the limits given in braces. The child's result comes back
    // as one text: the exit code, a bar, then standard error, for example "1|Cannot write ...".
    const test::TChildOutcome outcome = test::RunInChild({0, 4096, false}, [] {
        const TRun run = RunCli({"account", "set", "DemoTube", "--username", "new-user", "--password-stdin"},
                                "new password\n");
        return std::to_string(run.ExitCode) + "|" + run.Err;
    });
    EXPECT_THAT(outcome.Output, ::testing::StartsWith("1|"));
    EXPECT_THAT(outcome.Output,
                HasSubstr("Cannot write \"" + RegistryFileName().string() + "\": File too large"));
    EXPECT_THAT(outcome.Output, Not(HasSubstr("saved")));
    // Byte-for-byte equality with the copy read before shows that the failed write left no partial
    // settings file behind.
    EXPECT_EQ(ReadWholeFile(RegistryFileName()), before);
}

// A hint is pasted as it is: a website's name with blanks comes in quotes.
TEST_F(AccountCommandsTest, HintsToSaveAnAccountQuoteTheWebsitesName) {
    // A website file of the installed catalogue is a catalogue document of its own.
    test::SignWithTestKey(FFolder.Write("program/UploadServices.enc",
                                        test::SourceFile("data/catalogue/websites/MediaWiki.xml")));
    const std::string hint = "quillora-cli account set 'Wikimedia Commons / MediaWiki'";
    // The same quoted hint must appear in the "websites show" output. It must also end a line in
    // the error of "account verify", which exits 1.
    EXPECT_THAT(RunCli({"websites", "show", "Wikimedia Commons / MediaWiki"}).Out, HasSubstr(hint));
    const TRun verify = RunCli({"account", "verify", "Wikimedia Commons / MediaWiki"});
    EXPECT_EQ(verify.ExitCode, 1);
    EXPECT_THAT(verify.Err, HasSubstr(hint + "\n"));
}

} // namespace
} // namespace quillora
