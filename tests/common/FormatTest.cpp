/*
 * Checks the text helpers against tables of cases: filling placeholders into a pattern, writing a
 * byte count in a unit, and writing seconds as a clock. Each case runs through the helper, and a
 * failing case reports its pattern or its seconds.
 */
#include "common/uFormat.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

// The cases set out the fill rules. %d and %s take the next argument in turn, and %% gives one
// percent sign. An argument's own percent signs are left as they are. A placeholder with no
// argument left stays, as do an unknown %x and a lone trailing %. Arguments beyond the
// placeholders are dropped.
TEST(FormatTextTest, FillsPlaceholdersInOrder) {
    struct Case {
        std::string pattern;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Upload attempt %d of %d", {"2", "3"}, "Upload attempt 2 of 3"},
        {"[%s] %s",
         {"13.12.2026 10:00:00", "THTTPWrapper.Create"},
         "[13.12.2026 10:00:00] THTTPWrapper.Create"},
        {"100%% done", {}, "100% done"},
        {"%s = %s", {"TITLE", "50%s off"}, "TITLE = 50%s off"}, // arguments are not filled again
        {"only %s", {}, "only %s"},                             // a missing argument leaves the placeholder
        {"%x and %", {"unused"}, "%x and %"},
        {"no placeholders", {"extra"}, "no placeholders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.pattern, c.arguments), c.expected) << c.pattern;
    }
}

} // namespace
// 70000 / 1024 ≈ 68.4 gives "68 KiB". 1572864 is 1.5 × 2^20, giving "1.5 MiB". 3221225472 is 3 ×
// 2^30, giving "3.00 GiB". Across these cases, KiB shows no decimals, MiB one and GiB two, and
// zero is still written in KiB.
TEST(FormatTest, ByteCountsTakeTheUnitThatReadsBest) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "0 KiB"}, {70000, "68 KiB"}, {1572864, "1.5 MiB"}, {3221225472, "3.00 GiB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ByteCountText(c.bytes), c.text);
    }
}

// Seconds round to the nearest whole second: 0.6 gives 0:01 and 59.4 gives 0:59. 3723 = 3600 + 120
// + 3 gives "1:02:03". A negative value shows as 0:00, and 1e9 shows no more than "99:00:00".
TEST(FormatTest, ClockTextShowsHoursOnlyWhenThereAreAny) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {0.6, "0:01"}, {59.4, "0:59"},   {754, "12:34"},
                 {3723, "1:02:03"}, {-5, "0:00"},  {1e9, "99:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ClockText(c.seconds), c.text) << c.seconds;
    }
}

} // namespace quillora
