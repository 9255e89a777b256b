/*
 * Checks docs/JSON.md against the JSON quillora-cli writes. A queue of two rows is built, and the
 * output of several --json commands is saved to files. tests/cli/check-json-doc.py is then run by
 * python3 with the page and each file given as KIND=PATH. The check passes only when the script
 * exits 0 and prints a single empty line.
 */
#include "CliFixture.h"

#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::RunCli;
using test::TRun;

class JsonDocumentationTest : public test::QueueCommandsTest {
protected:
    // The command's standard output, kept in a file for the check.
    std::string Output(const std::string& kind, const std::vector<std::string>& arguments) {
        const TRun run = RunCli(arguments);
        // Exit code 1 is accepted as well as 0, as long as something was written to check.
        EXPECT_TRUE(run.ExitCode == 0 || run.ExitCode == 1) << run.Err;
        EXPECT_FALSE(run.Out.empty()) << ::testing::PrintToString(arguments);
        // The pre-increment here gives each output a new number, which the Write on the next line
        // reuses.
        const std::string file = (FFolder.Path() / ("output" + std::to_string(++FOutputs))).string();
        FFolder.Write("output" + std::to_string(FOutputs), run.Out);
        return kind + "=" + file;
    }

    int FOutputs = 0;
};

TEST_F(JsonDocumentationTest, EveryMemberWrittenIsDocumentedAndEveryDocumentedMemberWritten) {
    ASSERT_EQ(
        RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
            .ExitCode,
        0);
    // The second add ends with 1, but its row is kept, so the queue holds a ready row and one
    // needing editing.
    ASSERT_EQ(RunCli({"add", FSecond, "--website", "DemoTube", "--batch", FBatch}).ExitCode, 1)
        << "kept, needing its playlist";
    std::vector<std::string> outputs = {
        Output("events", {"upload", "--dry-run", "--json", "--batch", FBatch}),
        Output("events", {"upload", "--json", "--batch", FBatch}),
        Output("row", {"list", "--json", "--batch", FBatch}),
        Output("row", {"show", "2", "--json", "--batch", FBatch}),
        Output("report entry", {"report", "--json", "--batch", FBatch}),
        Output("website", {"websites", "--json"}),
        Output("website form", {"websites", "show", "DemoTube", "--json"}),
    };
    const auto checker = FFolder.Write("check-json-doc.py", test::SourceFile("tests/cli/check-json-doc.py"));
    const auto page = FFolder.Write("JSON.md", test::SourceFile("docs/JSON.md"));
    std::string command = "python3 '" + checker.string() + "' '" + page.string() + "'";
    for (const auto& output : outputs) {
        command += " '" + output + "'";
    }
    FILE* check = ::popen(command.c_str(), "r");
    ASSERT_NE(check, nullptr);
    std::string problems;
    char buffer[4096];
    // Reads the script's output to its end before pclose waits for it to exit.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, check)) > 0;) {
        problems.append(buffer, got);
    }
    EXPECT_EQ(::pclose(check), 0) << problems;
    // The script's whole output must be one newline.
    EXPECT_EQ(problems, "\n");
}

} // namespace
} // namespace quillora
