#include "CliProcess.h"
#include "DemoWebsiteProcess.h"
#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;
using ::testing::Not;

struct TRunScriptCase {
    std::string FailedUploads; // how many uploads the website refuses before it accepts one
    int ExitCode;
    std::string Result;
    bool ErrorShown;
};

class RunScriptTest : public ::testing::TestWithParam<TRunScriptCase> {};

// A refused upload is tried again; the error of a refused attempt matters only when no attempt
// succeeded.
TEST_P(RunScriptTest, PrintsTheLastErrorOnlyForAFailure) {
    const TRunScriptCase& expected = GetParam();
    const test::TDemoWebsiteProcess website({"--fail-uploads", expected.FailedUploads});
    const test::TTempFolder folder;
    const std::string catalogue = folder.Write("catalogue.xml", website.DemoCatalogueText()).string();
    const std::string video = folder.Write("clip.mp4", std::string(1000, 'v')).string();
    const test::TScopedEnv programEnv{"QUILLORA_PROGRAM_FOLDER", (folder.Path() / "program").string()};
    const test::TScopedEnv configEnv{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    const test::TScopedEnv dataEnv{"XDG_DATA_HOME", (folder.Path() / "data").string()};

    const TRun run = RunCli({"run-script", "--catalogue", catalogue, "--website", "DemoTube Open", "--file",
                             video, "--field", "AUTHOR=Ann"});

    EXPECT_EQ(run.ExitCode, expected.ExitCode) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Result: " + expected.Result + "\n"));
    if (expected.ErrorShown) {
        EXPECT_THAT(run.Out, HasSubstr("Error: HTTP/1.1 500"));
    } else {
        EXPECT_THAT(run.Out, Not(HasSubstr("Error:")));
    }
}

INSTANTIATE_TEST_SUITE_P(Uploads, RunScriptTest,
                         ::testing::Values(TRunScriptCase{"1", 0, "urOK", false},
                                           TRunScriptCase{"3", 1, "urUploadFailed", true}),
                         [](const auto& testCase) { return testCase.param.Result; });

} // namespace
} // namespace quillora
