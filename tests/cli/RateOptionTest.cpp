/*
 * Checks the parser that turns a --limit-rate value into bytes per second, both directly and
 * through the upload command. A bare number is KiB/s, and K, M or G in either case scale it by
 * powers of 1024. Anything else throws a usage error that quotes both the option and the text
 * given. The command-line test also shows that the limit applies to one run and is not written to
 * the settings.
 */
#include "CliFixture.h"
#include "cli/uCliCommand.h"
#include "cli/uRateOption.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using test::QueueCommandsTest;
using test::RunCli;
using test::TRun;
using ::testing::HasSubstr;

TEST(RateOptionTest, SpeedsAreKiBPerSecondOrHaveASuffix) {
    struct TCase {
        const char* Text;
        std::int64_t BytesPerSecond;
    };
    // Worked values: "500" and "500K" are both 500 × 1024 = 512000, "5M" is 5 << 20 = 5242880, and
    // "10G" needs 64 bits at 10737418240. Leading zeros are read as decimal, so "0010" is 10
    // KiB/s.
    const std::vector<TCase> cases = {
        {"500", 500 * 1024}, {"500K", 500 * 1024}, {"500k", 500 * 1024}, {"5M", 5 << 20},
        {"5m", 5 << 20},     {"1G", 1 << 30},      {"10G", 10ll << 30},  {"0", 0},
        {"0M", 0},           {"0010", 10 * 1024},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(cli::ParseRateOption(c.Text), c.BytesPerSecond) << c.Text;
    }
}

TEST(RateOptionTest, AnythingElseIsAUsageErrorNamingTheOption) {
    // 10G is the ceiling, so "11G" and "10241M" are refused, the latter being one MiB/s past
    // 10240M. Numbers too long for 64 bits are refused with or without a suffix.
    for (const char* text : {"", "K", "5X", "5MB", "-5", "+5", "5.5M", " 5", "5 M", "0x10", "fast", "11G",
                             "10241M", "99999999999999999999", "9999999999999999G"}) {
        try {
            cli::ParseRateOption(text);
            ADD_FAILURE() << "\"" << text << "\" was taken";
        } catch (const cli::TUsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr("--limit-rate")) << text;
            EXPECT_THAT(error.what(), HasSubstr(text)) << text;
        }
    }
}

TEST_F(QueueCommandsTest, UploadTakesASpeedLimitForThisRunOnly) {
    ASSERT_EQ(
        RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
            .ExitCode,
        0);
    struct TCase {
        std::vector<std::string> Arguments;
        int ExitCode;
        const char* Error; // a part of the message on standard error
    };
    // The cases run in order on one queued row. The dry runs and the refused values (exit 2) leave
    // the row waiting, so only the last case uploads it. An empty Error matches any standard
    // error.
    const std::vector<TCase> cases = {
        {{"--limit-rate", "5M", "--dry-run"}, 0, ""},
        {{"--limit-rate=500k", "--dry-run"}, 0, ""},
        {{"--limit-rate", "fast", "--dry-run"}, 2, "--limit-rate takes a speed in KiB/s"},
        {{"--limit-rate", "20G"}, 2, "--limit-rate can be at most 10G"},
        {{"--dry-run", "--limit-rate"}, 2, "option \"--limit-rate\" needs a value"},
        {{"--limit-rate", "1M"}, 0, ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> arguments = {"upload", "--batch", FBatch};
        arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
        const TRun run = RunCli(arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << ::testing::PrintToString(arguments) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr(c.Error)) << ::testing::PrintToString(arguments);
    }
    EXPECT_EQ(Queue().at(0)->Results.Status, "Uploaded");
    const auto settings = TRegistryKey::Open(kSettingsKey);
    // Passes when the settings key is absent or holds no MaxUploadRate value.
    EXPECT_FALSE(settings && settings->ReadDword("MaxUploadRate")) << "the option is stored nowhere";
}

} // namespace
} // namespace quillora
