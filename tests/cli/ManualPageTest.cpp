// The manual page of quillora-cli against the command table: every command documented, with every
// option it takes, and no command the program does not have.
#include "CliProcess.h"
#include "TestEnvironment.h"
#include "cli/uCommandTable.h"
#include "common/uVersion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace quillora::cli {
namespace {

using ::testing::IsEmpty;

// A line of the page's source as it reads: without fonts, quotes and escaped hyphens.
std::string PlainText(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex("\""), "");
    return std::regex_replace(line, std::regex(R"(^\.[A-Z]+ ?)"), "");
}

// The command a tag of the page names: its leading lower-case words ("websites show NAME" names
// "websites show"); empty for the tag of an option, a file or a variable.
std::string CommandOfTag(const std::string& tag) {
    std::istringstream words(tag);
    std::string command;
    for (std::string word; words >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));) {
        command += (command.empty() ? "" : " ") + word;
    }
    return command;
}

// Every command the page describes, with the text of its entry: from its tag to the next command's
// tag or the next section.
std::map<std::string, std::string> DocumentedCommands(const std::string& page) {
    std::map<std::string, std::string> entries;
    std::string* entry = nullptr;
    bool tagFollows = false;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) {
            entry = nullptr;
        }
        if (tagFollows) {
            tagFollows = false;
            if (const std::string command = CommandOfTag(PlainText(line)); !command.empty()) {
                entry = &entries[command];
            }
        }
        tagFollows = line == ".TP";
        if (entry != nullptr) {
            *entry += PlainText(line) + "\n";
        }
    }
    return entries;
}

// The text of the page's subsection "Item options", which the entries of several commands refer to.
std::string ItemOptionsText(const std::string& page) {
    const std::size_t start = page.find(".SS Item options");
    const std::size_t end = page.find(".SH", start);
    std::string text;
    std::istringstream lines(page.substr(start, end - start));
    for (std::string line; std::getline(lines, line);) {
        text += PlainText(line) + "\n";
    }
    return text;
}

std::set<std::string> OptionsIn(const std::string& text) {
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto found = std::sregex_iterator(text.begin(), text.end(), option); found != std::sregex_iterator();
         ++found) {
        options.insert(found->str());
    }
    return options;
}

class ManualPageTest : public ::testing::Test {
protected:
    const std::string FPage = test::SourceFile("data/cli/quillora-cli.1");
    const std::map<std::string, std::string> FEntries = DocumentedCommands(FPage);
};

TEST_F(ManualPageTest, DocumentsEveryCommandOfTheProgramAndNoOther) {
    std::set<std::string> documented;
    for (const auto& [command, text] : FEntries) {
        documented.insert(command);
    }
    std::set<std::string> commands{"help"};
    for (const TCliCommand& command : AllCommands()) {
        commands.insert(command.Name);
    }
    EXPECT_EQ(documented, commands);
}

TEST_F(ManualPageTest, EveryCommandsEntryNamesEachOptionItTakes) {
    const std::string itemOptions = ItemOptionsText(FPage);
    for (const TCliCommand& command : AllCommands()) {
        const auto entry = FEntries.find(command.Name);
        if (entry == FEntries.end()) {
            continue; // reported by the test above
        }
        std::string text = entry->second;
        if (text.find("item options") != std::string::npos) {
            text += itemOptions;
        }
        std::set<std::string> missing;
        for (const std::string& option : OptionsIn(command.Arguments)) {
            if (OptionsIn(text).count(option) == 0) {
                missing.insert(option);
            }
        }
        EXPECT_THAT(missing, IsEmpty()) << command.Name;
    }
}

TEST_F(ManualPageTest, DocumentsTheProgramsSwitchesAndHasTheUsualSections) {
    const std::set<std::string> documented = OptionsIn(PlainText(FPage));
    for (const char* option : {"--debug", "--quiet", "--help", "--version"}) {
        EXPECT_EQ(documented.count(option), 1u) << option;
    }
    for (const char* section : {".SH EXAMPLES", ".SH SEE ALSO", ".SH EXIT STATUS", ".SH FILES"}) {
        EXPECT_NE(FPage.find(section), std::string::npos) << section;
    }
}

// man reads both pages without a warning, as lintian checks them.
TEST(ManualPagesTest, ReadWithoutWarnings) {
    for (const char* page : {"data/cli/quillora-cli.1", "data/desktop/quillora.1"}) {
        const std::string path = std::string(std::getenv("QUILLORA_SOURCE_DIR")) + "/" + page;
        const test::TRun read = test::RunProgram(
            "/bin/sh", {"-c",
                        "LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "
                        "-Tutf8 -Z \"$0\" >/dev/null",
                        path});
        EXPECT_EQ(read.ExitCode, 0) << page;
        EXPECT_EQ(read.Err, "") << page;
    }
}

TEST(VersionTest, IsPrintedInTheFormOfEveryProgram) {
    const test::TRun version = test::RunCli({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, VersionLine("quillora-cli") + "\n");
}

} // namespace
} // namespace quillora::cli
