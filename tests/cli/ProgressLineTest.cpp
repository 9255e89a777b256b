/*
 * Tests ProgressLineText, which builds one console line of upload progress from TProgressFigures
 * and a width in columns: the first test checks that the line fits every width and drops less
 * important parts first, the second fixes the exact text at 200 columns.
 */
#include "cli/uConsole.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so each character
// counts as one column.
std::size_t Columns(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Row 2 of 3; 1.5 of 3.0 MiB of the file sent at 512 KiB/s with 3 s left on it, the run 50% done
// and its time left unknown.
const TProgressFigures kHalfway{2,       3,       "DemoTube: Summer at the sea, the whole afternoon.mp4",
                                1572864, 3145728, 524288.0,
                                3.0,     50,      std::nullopt};

TEST(ProgressLineTest, TheLineFitsEveryWidthAndKeepsWhatMattersMost) {
    const struct {
        std::size_t width;
        std::vector<std::string> shown;
        std::vector<std::string> left;
    } cases[] = {
        {200,
         {"[2/3] DemoTube: Summer at the sea, the whole afternoon.mp4 [", " 50%", "1.5/3.0 MiB", "all 50%",
          "file 0:03 left", "512 KiB/s"},
         {}},
        {80, {"[2/3] ", "] ", " 50%", "1.5/3.0 MiB", "all 50%"}, {}},
        {60, {"[2/3] ", " 50%", "1.5/3.0 MiB"}, {"512 KiB/s"}},
        {40, {"[2/3] ", " 50%"}, {"KiB/s", "left"}},
        {20, {"[2/3]"}, {"left"}},
        {1, {}, {"[2/3]"}},
    };
    for (const auto& c : cases) {
        const std::string line = ProgressLineText(kHalfway, c.width);
        // The line uses at most width minus one columns; the guard keeps width 0 from wrapping
        // round to the largest size_t.
        EXPECT_LE(Columns(line), c.width > 0 ? c.width - 1 : 0) << c.width << ": " << line;
        for (const auto& part : c.shown) {
            EXPECT_THAT(line, HasSubstr(part)) << c.width;
        }
        for (const auto& part : c.left) {
            EXPECT_THAT(line, Not(HasSubstr(part))) << c.width;
        }
    }
}

// The bar has 30 marks, so 50% gives 15 '#' and 25% gives 7. 70000 bytes show as 68 KiB and 35000
// bytes/s as 34 KiB/s, both rounded down; 102.4 s shows as 1:42 and 3725 s as 1:02:05. "all N%"
// appears only with more than one row, followed by the run's time left when that is known.
TEST(ProgressLineTest, FiguresAreTheBytesOfTheFileAndTheShareOfTheRun) {
    const struct {
        TProgressFigures figures;
        std::string expected;
    } cases[] = {
        {{1, 1, "clip.mp4", 0, 70000, 0, std::nullopt, 0, std::nullopt},
         "[1/1] clip.mp4 [------------------------------]   0%  0/68 KiB"},
        {{1, 2, "clip.mp4", 70000, 70000, 35000, 0.0, 50, std::nullopt},
         "[1/2] clip.mp4 [##############################] 100%  68/68 KiB  all 50%  file 0:00 left  34 "
         "KiB/s"},
        {{3, 3, "big.mp4", 1073741824, 2147483648, 10485760, 102.4, 83, std::nullopt},
         "[3/3] big.mp4 [###############---------------]  50%  1.00/2.00 GiB  all 83%  file 1:42 left  10.0 "
         "MiB/s"},
        {{2, 3, "clip.mp4", 35000, 70000, 35000, 1.0, 50, 250.0},
         "[2/3] clip.mp4 [###############---------------]  50%  34/68 KiB  all 50%, 4:10 left  file 0:01 "
         "left  34 "
         "KiB/s"},
        {{1, 1, "long.mp4", 1, 4, 1, 3725.0, 25, std::nullopt},
         "[1/1] long.mp4 [#######-----------------------]  25%  0/0 KiB  file 1:02:05 left  0 KiB/s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLineText(c.figures, 200), c.expected);
    }
}

} // namespace
} // namespace quillora::cli
