/*
 * Replays scripted runs into TRunEstimate and checks its estimates. A run is a sequence of file
 * starts and sent-byte figures, each stamped with a time. The tests check the current file's speed
 * and time left, the whole run's, the run's percent, and the text beside a progress bar. Each case
 * starts a fresh estimate, feeds its figures in order, and compares speeds within 1e-6. Time left
 * must be present or absent as expected before its value is compared.
 */
#include "common/uRunEstimate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace quillora {
namespace {

// One figure of a run: a file starts (bytes, bytes after it) or bytes are sent (done, total).
struct TRunFigure {
    // true sends the figure to FileStarted, false to BytesSent.
    bool FileStarts;
    // For a file start this is the file's size in bytes; for sent bytes it is the bytes done so
    // far.
    std::int64_t First;
    // For a file start this is the bytes of the files still after it; for sent bytes it is the
    // upload's total.
    std::int64_t Second;
    // All figures of one run share this clock, so gaps between files count as time.
    double Seconds;
};

TRunFigure File(std::int64_t bytes, std::int64_t bytesAfter, double seconds) {
    return {true, bytes, bytesAfter, seconds};
}
TRunFigure Sent(std::int64_t done, std::int64_t total, double seconds) {
    return {false, done, total, seconds};
}

struct TEstimateCase {
    const char* what;
    std::vector<TRunFigure> figures;
    TTransferEstimate file;
    TTransferEstimate run;
};

// The has_value check is an ASSERT, so a missing time left stops the comparison before it is
// dereferenced.
void ExpectEstimate(const TTransferEstimate& actual, const TTransferEstimate& expected, const char* what) {
    EXPECT_NEAR(actual.BytesPerSecond, expected.BytesPerSecond, 1e-6) << what;
    ASSERT_EQ(actual.SecondsLeft.has_value(), expected.SecondsLeft.has_value()) << what;
    if (actual.SecondsLeft) {
        EXPECT_NEAR(*actual.SecondsLeft, *expected.SecondsLeft, 1e-6) << what;
    }
}

TEST(RunEstimateTest, FileAndRunFiguresFollowTheBytesAndTimes) {
    // The run's 1000 B/s is scaled by exp(-4/30) for the four seconds, from 1 to 5, when nothing
    // was sent between the two files.
    const double afterGap = 1000 * std::exp(-4.0 / 30.0);
    // Steady case: at 1000 B/s the file has 1000 bytes left (1 s) and the run has 1000 + 3000 left
    // (4 s). Second-file case: at t=3 the file and the run both have 2000 left, so 2 s each.
    // Form-text case: 550 of 1100 sent in 1 s leaves 550 at 550 B/s, so 1 s. Slower-file case: 100
    // bytes in one second leaves 1900 at 100 B/s, so 19 s. That is longer than the blended run
    // speed would give, so the run also shows 19. Failed-file case: the new file has one figure,
    // so no speed yet. The run keeps 1000 B/s with 500 bytes left, so 0.5 s.
    const std::vector<TEstimateCase> cases = {
        {"nothing sent yet", {File(5000, 3000, 0)}, {0, std::nullopt}, {0, std::nullopt}},
        {"the first file at a steady speed",
         {File(2000, 3000, 0), Sent(0, 2000, 0), Sent(1000, 2000, 1)},
         {1000, 1},
         {1000, 4}},
        {"the second file: the run's speed goes on, the file's starts again",
         {File(2000, 3000, 0), Sent(0, 2000, 0), Sent(1000, 2000, 1), Sent(2000, 2000, 2), File(3000, 0, 2),
          Sent(0, 3000, 2), Sent(1000, 3000, 3)},
         {1000, 2},
         {1000, 2}},
        {"pages between two files lower the run's speed and lengthen the run",
         {File(1000, 1000, 0), Sent(0, 1000, 0), Sent(1000, 1000, 1), File(1000, 0, 5)},
         {0, std::nullopt},
         {afterGap, 1000 / afterGap}},
        {"the upload is larger than the file by the form's texts",
         {File(1000, 0, 0), Sent(0, 1100, 0), Sent(550, 1100, 1)},
         {550, 1},
         {550, 1}},
        {"a file slower than the run so far: the run takes at least as long as the file",
         {File(1000, 0, 0), Sent(0, 1000, 0), Sent(500, 1000, 0.5), File(2000, 0, 0.5), Sent(0, 2000, 0.5),
          Sent(100, 2000, 1.5)},
         {100, 19},
         {1000 * std::exp(-1.0 / 30.0) + 100 * (1 - std::exp(-1.0 / 30.0)), 19}},
        {"a failed file counts with the bytes it sent",
         {File(4000, 1000, 0), Sent(0, 4000, 0), Sent(1000, 4000, 1), File(1000, 0, 1), Sent(500, 1000, 1.5)},
         {0, std::nullopt},
         {1000, 0.5}},
    };
    for (const auto& c : cases) {
        // A fresh estimate per case keeps one case's figures out of the next.
        TRunEstimate estimate;
        for (const TRunFigure& figure : c.figures) {
            figure.FileStarts ? estimate.FileStarted(figure.First, figure.Second, figure.Seconds)
                              : estimate.BytesSent(figure.First, figure.Second, figure.Seconds);
        }
        ExpectEstimate(estimate.CurrentFile(), c.file, c.what);
        ExpectEstimate(estimate.Run(), c.run, c.what);
    }
}

// The share is bytes done over all the run's bytes, not files done. 4000 of 6000 + 2000 bytes is
// 50%. A finished 1000-byte file before a 3000-byte one is 1000 / 4000 = 25%.
TEST(RunEstimateTest, TheRunsShareCountsBytesNotFiles) {
    const struct {
        const char* what;
        std::vector<TRunFigure> figures;
        int percent;
    } cases[] = {
        {"nothing started", {}, 0},
        {"half of a large first file of two", {File(6000, 2000, 0), Sent(4000, 8000 - 2000, 1)}, 50},
        {"a small first file sent, the large second not begun",
         {File(1000, 3000, 0), Sent(1000, 1000, 1), File(3000, 0, 1)},
         25},
        {"the last bytes", {File(1000, 0, 0), Sent(1000, 1000, 1)}, 100},
    };
    for (const auto& c : cases) {
        TRunEstimate estimate;
        for (const TRunFigure& figure : c.figures) {
            figure.FileStarts ? estimate.FileStarted(figure.First, figure.Second, figure.Seconds)
                              : estimate.BytesSent(figure.First, figure.Second, figure.Seconds);
        }
        EXPECT_EQ(estimate.RunPercent(), c.percent) << c.what;
    }
}

// The second file sends 100 bytes in one second, leaving 900, so 9 s. The run's speed still blends
// in the first file's 1000 B/s, which alone would give under 9 s. The run's time is held to the
// file's 9.
TEST(RunEstimateTest, TheRunNeverEndsBeforeItsCurrentFile) {
    // A fast first file lifts the run's speed; the second goes at a tenth of it.
    TRunEstimate estimate;
    estimate.FileStarted(1000, 1000, 0);
    estimate.BytesSent(0, 1000, 0);
    estimate.BytesSent(1000, 1000, 1);
    estimate.FileStarted(1000, 0, 1);
    estimate.BytesSent(0, 1000, 1);
    estimate.BytesSent(100, 1000, 2);
    ASSERT_EQ(estimate.CurrentFile().SecondsLeft, 9.0);
    EXPECT_GT(estimate.Run().BytesPerSecond, 100) << "the run's speed still remembers the first file";
    EXPECT_EQ(estimate.Run().SecondsLeft, 9.0);
}

// EstimateText fills the pattern with the speed as a byte count and the time left as a clock. An
// empty estimate gives an empty string. 1258291.2 is 1.2 × 2^20, giving "1.2 MiB"; 12.4 s gives
// 0:12 and 3725 s gives 1:02:05. A pattern in another language keeps its own words.
TEST(RunEstimateTest, TheTextBesideABarSaysSpeedAndTimeLeftOrNothing) {
    const std::string pattern = "%s/s, %s left";
    EXPECT_EQ(EstimateText({}, pattern), "");
    EXPECT_EQ(EstimateText({1258291.2, 12.4}, pattern), "1.2 MiB/s, 0:12 left");
    EXPECT_EQ(EstimateText({2048, 3725}, pattern), "2 KiB/s, 1:02:05 left");
    EXPECT_EQ(EstimateText({2048, 3725}, "%s/с, осталось %s"), "2 KiB/с, осталось 1:02:05");
}

} // namespace
} // namespace quillora
