#include "ChildLimits.h"
#include "CliProcess.h"
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "TestEnvironment.h"
#include "common/uFileUtils.h"
#include "http/uHTTPWrapper.h"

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

// One website, "Probe", whose script is `commands`, in a program folder of its own; run-script runs
// it for a small video.
class RunScriptMemoryTest : public ::testing::Test {
protected:
    TRun RunScript(const std::string& commands) {
        const std::string catalogue =
            FFolder
                .Write("catalogue.xml", "<Services><Service name=\"Probe\"><FormBuilder/><Uploader>" +
                                            commands + "</Uploader></Service></Services>")
                .string();
        const std::string video = FFolder.Write("clip.mp4", std::string(1000, 'v')).string();
        return RunCli({"run-script", "--catalogue", catalogue, "--website", "Probe", "--file", video});
    }

    // The program's peak memory stays below `limit` bytes more than an empty run takes. Sanitizers
    // add memory of their own, so the figure counts only without them.
    void ExpectPeakMemoryBelow(const TRun& run, long limit) {
        if (test::AddressSpaceLimitApplies()) {
            EXPECT_LT(run.PeakMemoryKiB, limit / 1024) << run.PeakMemoryKiB << " KiB";
        }
    }

    test::TDemoWebsiteProcess FWebsite;
    test::TTempFolder FFolder;
    test::TScopedEnv FProgramEnv{"QUILLORA_PROGRAM_FOLDER", (FFolder.Path() / "program").string()};
    test::TScopedEnv FConfigEnv{"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()};
    test::TScopedEnv FDataEnv{"XDG_DATA_HOME", (FFolder.Path() / "data").string()};
};

constexpr long kMiB = 1 << 20;

// A page at the size limit made of empty lines costs its bytes, not a string for every line.
TEST_F(RunScriptMemoryTest, APageOfEmptyLinesStaysWithinThePageLimit) {
    const TRun run = RunScript("<get>" + FWebsite.URL("/filler?bytes=67108000&amp;text=%0A&amp;end=id%3D42") +
                               "</get><parsekeyword param=\"ID\">id=%PARAM%</parsekeyword>"
                               "<setkeyword param=\"VIDEO_URL\">http://x/%ID%</setkeyword>");
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("VIDEO_URL: http://x/42\n"));
    ExpectPeakMemoryBelow(run, 64 * kMiB + 64 * kMiB);
}

// A page just under the limit, with its length stated or sent in chunks without one, stands in memory
// once: the program grows by the page and little more.
TEST_F(RunScriptMemoryTest, APageNearTheLimitStandsInMemoryOnce) {
    const auto pageScript = [&](long bytes, const std::string& how) {
        return "<get>" + FWebsite.URL("/filler?bytes=" + std::to_string(bytes) + "&amp;text=line%0A" + how) +
               "&amp;end=id%3D42</get><parsekeyword param=\"ID\">id=%PARAM%</parsekeyword>"
               "<setkeyword param=\"VIDEO_URL\">http://x/%ID%</setkeyword>";
    };
    const TRun plain = RunScript(pageScript(100, ""));
    ASSERT_EQ(plain.ExitCode, 0) << plain.Out << plain.Err;
    constexpr long kPage = 64 * kMiB - 1024; // just under the limit, "id=42" included
    for (const std::string how : {"", "&amp;chunked=1"}) {
        SCOPED_TRACE(how.empty() ? "with its length" : "without a length");
        const TRun run = RunScript(pageScript(kPage, how));
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_THAT(run.Out, HasSubstr("VIDEO_URL: http://x/42\n"));
        ExpectPeakMemoryBelow(run, plain.PeakMemoryKiB * 1024 + 64 * kMiB + 16 * kMiB);
    }
}

// A script copying a large value again and again ends at the keywords' limit, a clear error.
TEST_F(RunScriptMemoryTest, CopiesOfALargeValueEndAtTheKeywordsLimit) {
    std::string commands = "<get>" + FWebsite.URL("/filler?bytes=16777216&amp;text=x") +
                           "</get><parsekeyword param=\"BIG\">x%PARAM%</parsekeyword>";
    for (int copy = 1; copy <= 200; ++copy) {
        commands += "<setkeyword param=\"COPY" + std::to_string(copy) + "\">%BIG%</setkeyword>";
    }
    const TRun run = RunScript(commands + "<setkeyword param=\"VIDEO_URL\">http://x/%COPY200%</setkeyword>");
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Result: urUploadFailed\n"));
    EXPECT_THAT(run.Out, HasSubstr("Error: Setting the keyword %COPY3% makes the keywords of this upload "));
    EXPECT_THAT(run.Out, HasSubstr("more than the limit of 67108864"));
    ExpectPeakMemoryBelow(run, 64 * kMiB + 64 * kMiB);
}

// The chunked example catalogue against the demo website: the file goes in chunks of 1 MiB, a chunk the
// website loses is sent again (not the file), and the published video holds the file byte for byte.
TEST(ChunkedExampleTest, SendsTheFileInChunksAndPublishesIt) {
    const test::TDemoWebsiteProcess website({"--fail-uploads", "1"});
    const test::TTempFolder folder;
    const std::string video = folder.Write("clip.mp4", test::RandomBytes((3u << 20) + 333)).string();
    const test::TScopedEnv programEnv{"QUILLORA_PROGRAM_FOLDER", (folder.Path() / "program").string()};
    const test::TScopedEnv configEnv{"XDG_CONFIG_HOME", (folder.Path() / "config").string()};
    const test::TScopedEnv dataEnv{"XDG_DATA_HOME", (folder.Path() / "data").string()};

    const std::string catalogue =
        folder.Write("chunked.xml", test::SourceFile("data/catalogue/examples/chunked.xml")).string();
    const TRun run =
        RunCli({"run-script", "--catalogue", catalogue, "--website", "DemoTube in chunks", "--file", video,
                "--title", "Evening \"walk\" & more", "--field", "SITE=" + website.URL("")});

    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("VIDEO_URL: " + website.URL("/watch/1") + "\n"));
    EXPECT_EQ(ReadWholeFile(website.Storage() / "1"), ReadWholeFile(video));
    std::string page;
    THTTPWrapper().Get(website.URL("/video/1"), false, page);
    EXPECT_THAT(page, HasSubstr("Evening &quot;walk&quot; &amp; more"));
    EXPECT_THAT(page, HasSubstr("\"file-size\">3146061<"));
}

} // namespace
} // namespace quillora
