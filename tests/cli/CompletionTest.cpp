// The bash completion of quillora-cli, run by bash with bash-completion as a terminal runs it, against
// the program and the demo catalogue.
#include "CatalogueTrust.h"
#include "CliProcess.h"
#include "TestEnvironment.h"
#include "cli/uCommandTable.h"
#include "common/uFileUtils.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace quillora::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAreArray;

// Completes the last of `words` (as typed, quotes and all) and prints the candidates, one a line.
const char* const kCompleter = R"(
source /usr/share/bash-completion/bash_completion
source "$1"
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
_quillora_cli
printf '%s\n' "${COMPREPLY[@]}"
)";

// The lines of `text` without empty ones. When COMPREPLY is empty, printf '%s\n' still prints one
// empty line, which is dropped here, leaving no candidates.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The whitespace-separated words of `text`: "account set" gives {"account", "set"}.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The demo catalogue in a program folder of the test's own, quillora-cli on the PATH.
class CompletionTest : public ::testing::Test {
protected:
    // Copies the shipped catalogue and its .sig into the folder FProgramEnv names, and calls
    // test::TrustTestSigningKey, before any completion runs the program.
    void SetUp() override {
        const fs::path program = FFolder.Path() / "program";
        fs::create_directories(program);
        fs::copy_file(QUILLORA_SHIPPED_CATALOGUE, program / "UploadServices.enc");
        fs::copy_file(QUILLORA_SHIPPED_CATALOGUE ".sig", program / "UploadServices.enc.sig");
        test::TrustTestSigningKey();
    }

    // The candidates for the last word of `typed`, the words of a command line after "quillora-cli".
    std::vector<std::string> Complete(const std::vector<std::string>& typed) const {
        // With bash -c, "bash" becomes $0 and FCompletion becomes $1, which kCompleter sources and
        // shifts away. The rest are the COMP_WORDS: for {"move", "3", ""} they are (quillora-cli
        // move 3 ""), with COMP_CWORD 3.
        std::vector<std::string> arguments{"-c", kCompleter, "bash", FCompletion, "quillora-cli"};
        arguments.insert(arguments.end(), typed.begin(), typed.end());
        const test::TRun run = test::RunProgram("/bin/bash", arguments);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return Lines(run.Out);
    }

    // Declared before the TScopedEnv members, so its Path() exists when they are built. They
    // restore the environment before the folder is destroyed.
    test::TTempFolder FFolder;
    // The completion script in the source tree named by QUILLORA_SOURCE_DIR.
    const std::string FCompletion =
        std::string(std::getenv("QUILLORA_SOURCE_DIR")) + "/data/cli/quillora-cli.bash";
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    // Keeps the program's XDG config and data lookups inside the temporary folder.
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
    // The folder of the built quillora-cli goes first on PATH, so a quillora-cli the completion
    // calls is this build.
    test::TScopedEnv FPath{"PATH",
                           fs::path(test::CliProgram()).parent_path().string() + ":" + std::getenv("PATH")};
};

struct TCompletionCase {
    std::vector<std::string> Typed;
    std::vector<std::string> Candidates;
};

TEST_F(CompletionTest, CompletesTheFormOfTheWebsiteChosen) {
    const TCompletionCase cases[] = {
        {{"add", "clip.mp4", "--website", "DemoTube", "--field", ""}, {"PLAYLIST="}},
        {{"add", "--website", "\"DemoTube Open\"", "--field", ""}, {"AUTHOR="}},
        {{"run-script", "--website=DemoTube", "--field", "PL"}, {"PLAYLIST="}},
        {{"add", "--website", "DemoTube\\ Open", "--category", ""},
         {"Film\\ \\&\\ Animation", "Music", "Travel"}},
        {{"edit", "2", "--website", "'DemoTube Open'", "--category", "Film\\ "}, {"Film\\ \\&\\ Animation"}},
        {{"add", "--website", "DemoTube", "--language", ""},
         {"English", "Deutsch", "Français", "Español", "Русский"}},
        {{"-q", "add", "--website", "DemoTube", "--title", "--debug", "--language", "D"}, {"Deutsch"}},
        {{"add", "--website", "DemoTube", "--website", "DemoTube\\ Open", "--field", ""},
         {"AUTHOR=", "PLAYLIST="}},
        {{"add", "--website", "Demo"}, {"DemoTube", "DemoTube\\ Open"}},
        {{"account", "set", "DemoTube\\ O"}, {"DemoTube\\ Open"}},
        {{"account", "verify", "\"DemoTube O"}, {"DemoTube Open"}},
        {{"websites", "show", ""}, {"DemoTube", "DemoTube\\ Open"}},
        {{"catalogue", "pack", "--method", ""}, {"twofish", "blowfish", "aes", "none"}},
        {{"move", "3", ""}, {"up", "down"}},
    };
    for (const TCompletionCase& c : cases) {
        // Exactly these candidates, in any order.
        EXPECT_THAT(Complete(c.Typed), UnorderedElementsAreArray(c.Candidates))
            << ::testing::PrintToString(c.Typed);
    }
}

// Every command, and after a command's name every option it takes, as the command table has them.
TEST_F(CompletionTest, CompletesEveryCommandAndItsOptions) {
    // "help" is added beside the commands of the table.
    std::set<std::string> firstWords{"help"};
    std::map<std::string, std::set<std::string>> secondWords;
    for (const TCliCommand& command : AllCommands()) {
        // A name of two words, such as "account set", gives a first word for the top level and a
        // second word to offer after its group.
        const std::vector<std::string> name = Words(command.Name);
        firstWords.insert(name.front());
        if (name.size() > 1) {
            secondWords[name.front()].insert(name[1]);
        }
        std::vector<std::string> typed = name;
        // Typing "--" after the full name asks for options, and --help is expected of every
        // command. IsSupersetOf lets the completion offer more than the table names.
        typed.push_back("--");
        std::set<std::string> options{"--help"};
        // Picks "--website" out of "[--website NAME]", stopping at a space, an upper-case letter
        // or "=".
        const std::regex option("--[a-z][a-z-]*");
        for (auto found = std::sregex_iterator(command.Arguments.begin(), command.Arguments.end(), option);
             found != std::sregex_iterator(); ++found) {
            options.insert(found->str());
        }
        EXPECT_THAT(Complete(typed), IsSupersetOf(options)) << command.Name;
    }
    // An empty first word is completed to the top-level commands.
    EXPECT_THAT(Complete({""}), IsSupersetOf(firstWords));
    for (const auto& [group, words] : secondWords) {
        EXPECT_THAT(Complete({group, ""}), IsSupersetOf(words)) << group;
        // "help GROUP" must offer the same commands as the group itself.
        EXPECT_THAT(Complete({"help", group, ""}), IsSupersetOf(words)) << "help " << group;
    }
}

} // namespace
} // namespace quillora::cli
