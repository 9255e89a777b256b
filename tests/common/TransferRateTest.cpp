/*
 * Checks TTransferRate, which turns (bytes done, seconds) figures into a speed and a time left for
 * a given total. Restart makes the next figure the new start. Each table case feeds a fresh rate
 * and compares within 1e-6.
 */
#include "common/uTransferRate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace quillora {
namespace {

struct TRateCase {
    const char* what;
    std::vector<std::pair<std::int64_t, double>> figures; // bytes done, seconds
    double bytesPerSecond;
    std::int64_t total;
    // nullopt where no time left is expected: no figures, one figure, or a speed of 0.
    std::optional<double> secondsLeft;
};

// Three figures at time 0 wait for the one at 1 s: 500 bytes in 1 s is 500 B/s, with 500 of 1000
// left, so 1 s. A one-second stall scales 1000 B/s by exp(-1/3) rather than dropping it to 0.
// Figures before a quarter second are held, so the burst reads as 1000000 bytes in 1 s. 4096 bytes
// in 2 s is 2048 B/s with 0 s left. Nothing sent in 5 s gives speed 0 and no time.
TEST(TransferRateTest, SpeedAndTimeLeftFollowTheFigures) {
    const std::vector<TRateCase> cases = {
        {"no figure", {}, 0, 100, std::nullopt},
        {"one figure", {{500, 1}}, 0, 1000, std::nullopt},
        {"a steady speed", {{0, 0}, {1000, 1}, {2000, 2}, {3000, 3}}, 1000, 10000, 7},
        {"figures of one moment wait for the next", {{0, 0}, {100, 0}, {300, 0}, {500, 1}}, 500, 1000, 1},
        {"a stall slows the speed but does not stop it",
         {{0, 0}, {1000, 1}, {1000, 2}},
         1000 * std::exp(-1.0 / 3.0),
         2000,
         1000 / (1000 * std::exp(-1.0 / 3.0))},
        {"a burst waits for a quarter of a second",
         {{0, 0}, {32768, 0.001}, {65536, 0.1}, {1000000, 1}},
         1000000,
         2000000,
         1},
        {"all sent", {{0, 0}, {4096, 2}}, 2048, 4096, 0},
        {"a stall from the start", {{0, 0}, {0, 5}}, 0, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        TTransferRate rate;
        for (const auto& [done, seconds] : c.figures) {
            rate.Add(done, seconds);
        }
        EXPECT_NEAR(rate.BytesPerSecond(), c.bytesPerSecond, 1e-6) << c.what;
        const auto left = rate.SecondsLeft(c.total);
        ASSERT_EQ(left.has_value(), c.secondsLeft.has_value()) << c.what;
        if (left) {
            EXPECT_NEAR(*left, *c.secondsLeft, 1e-6) << c.what;
        }
    }
}

// After Restart the figure at 10 s is a new start, so the earlier 5000 bytes do not count. One
// figure gives 0, then 100 bytes in one second gives 100 B/s.
TEST(TransferRateTest, RestartForgetsTheEarlierTransfer) {
    TTransferRate rate;
    rate.Add(0, 0);
    rate.Add(5000, 1);
    rate.Restart();
    rate.Add(0, 10);
    EXPECT_EQ(rate.BytesPerSecond(), 0);
    rate.Add(100, 11);
    EXPECT_NEAR(rate.BytesPerSecond(), 100, 1e-9);
}

} // namespace
} // namespace quillora
