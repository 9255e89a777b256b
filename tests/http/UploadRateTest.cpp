#include "http/uUploadRate.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr std::int64_t kMiB = 1 << 20;

// A clock that moves only when told to or when the limiter sleeps; safe to share between threads.
class TFakeTime {
public:
    std::chrono::steady_clock::time_point Now() const {
        return std::chrono::steady_clock::time_point(Elapsed());
    }
    void Pass(nanoseconds time) { FNow += time.count(); }
    nanoseconds Elapsed() const { return nanoseconds(FNow.load()); }
    // Every wait the limiter asked for, summed.
    nanoseconds Slept() const { return nanoseconds(FSlept.load()); }

    TUploadRateLimiter Limiter(std::function<void()> duringSleep = {}) {
        return TUploadRateLimiter([this] { return Now(); },
                                  [this, duringSleep](nanoseconds wait) {
                                      EXPECT_GT(wait, 0ns);
                                      EXPECT_LE(wait, TUploadRateLimiter::kLongestWait);
                                      FSlept += wait.count();
                                      Pass(wait);
                                      if (duringSleep) {
                                          duringSleep();
                                      }
                                  });
    }

private:
    std::atomic<std::int64_t> FNow{0};
    std::atomic<std::int64_t> FSlept{0};
};

const std::atomic<bool> kGoingOn{false};

TEST(UploadRateTest, AllowancesFollowTheRateWithASmallBurst) {
    struct TStep {
        milliseconds Pass; // the clock moves by this before the read
        std::size_t Wanted;
        std::size_t Allowed;
        milliseconds Slept; // how long the read waited
    };
    struct TCase {
        const char* Name;
        std::int64_t Rate;
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> cases = {
        {"1 MB/s",
         1'000'000,
         {
             {0ms, 250'000, 100'000, 0ms},   // a tenth of a second's bytes at once
             {0ms, 50'000, 50'000, 50ms},    // then what the rate earns
             {20ms, 50'000, 20'000, 0ms},    // earned meanwhile: no wait
             {0ms, 500'000, 100'000, 100ms}, // waits for a burst at most, 100 ms at most
             {10s, 500'000, 100'000, 0ms},   // an idle time saves no more than a burst
         }},
        {"1000 B/s, the smallest burst",
         1000,
         {
             {0ms, 20'000, 16'384, 0ms},
             {0ms, 4000, 100, 100ms}, // a long wait ends after a slice with what it earned
             {0ms, 1, 1, 1ms},
         }},
        {"no limit", 0, {{0ms, std::size_t(1) << 40, std::size_t(1) << 40, 0ms}}},
        {"negative is no limit", -5, {{0ms, 70'000, 70'000, 0ms}}},
    };
    for (const TCase& c : cases) {
        TFakeTime time;
        TUploadRateLimiter limiter = time.Limiter();
        limiter.SetRate(c.Rate);
        for (std::size_t i = 0; i < c.Steps.size(); ++i) {
            const TStep& step = c.Steps[i];
            time.Pass(step.Pass);
            const nanoseconds sleptBefore = time.Slept();
            EXPECT_EQ(limiter.Take(step.Wanted, kGoingOn), step.Allowed) << c.Name << ", read " << i;
            EXPECT_EQ(time.Slept() - sleptBefore, step.Slept) << c.Name << ", read " << i;
        }
    }
}

TEST(UploadRateTest, ALoweredRateBitesAtOnce) {
    TFakeTime time;
    TUploadRateLimiter limiter = time.Limiter();
    limiter.SetRate(10 * kMiB);
    limiter.SetRate(1000);
    EXPECT_EQ(limiter.Rate(), 1000);
    EXPECT_EQ(limiter.Take(kMiB, kGoingOn), 16'384u) << "the saved burst shrinks to the new rate's";
    EXPECT_EQ(limiter.Take(kMiB, kGoingOn), 100u);
    EXPECT_EQ(time.Slept(), 100ms);
}

TEST(UploadRateTest, AWaitingReadFollowsANewRateAfterOneSlice) {
    TFakeTime time;
    TUploadRateLimiter* shared = nullptr;
    TUploadRateLimiter limiter = time.Limiter([&shared] { shared->SetRate(0); });
    shared = &limiter;
    limiter.SetRate(1000);
    ASSERT_EQ(limiter.Take(16'384, kGoingOn), 16'384u);
    EXPECT_EQ(limiter.Take(70'000, kGoingOn), 70'000u);
    EXPECT_EQ(time.Slept(), 100ms);
}

TEST(UploadRateTest, AnAbortedReadGetsNothingAtOnceOrAfterItsSlice) {
    TFakeTime time;
    std::atomic<bool> aborted{true};
    TUploadRateLimiter limiter = time.Limiter([&aborted] { aborted = true; });
    limiter.SetRate(1000);
    EXPECT_EQ(limiter.Take(100, aborted), 0u) << "even with bytes in the bucket";
    EXPECT_EQ(time.Slept(), 0ms);

    aborted = false;
    ASSERT_EQ(limiter.Take(16'384, aborted), 16'384u);
    EXPECT_EQ(limiter.Take(5000, aborted), 0u);
    EXPECT_EQ(time.Slept(), 100ms);
}

// Reads as a transfer makes them, each taking a moment of its own, for `seconds` of the fake clock.
std::int64_t SendFor(TFakeTime& time, TUploadRateLimiter& limiter, std::chrono::seconds seconds) {
    std::int64_t sent = 0;
    while (time.Elapsed() < seconds) {
        sent += static_cast<std::int64_t>(limiter.Take(64 * 1024, kGoingOn));
        time.Pass(200us);
    }
    return sent;
}

TEST(UploadRateTest, TheRateHoldsOverThirtySeconds) {
    TFakeTime time;
    TUploadRateLimiter limiter = time.Limiter();
    const std::int64_t rate = 5 * kMiB;
    limiter.SetRate(rate);
    const std::int64_t sent = SendFor(time, limiter, 30s);
    EXPECT_LE(sent, rate * 30 + rate / 10 + 64 * 1024);
    EXPECT_GE(sent, rate * 30 - 64 * 1024);
}

TEST(UploadRateTest, SeveralUploadsShareOneLimit) {
    TFakeTime time;
    TUploadRateLimiter limiter = time.Limiter();
    const std::int64_t rate = kMiB;
    limiter.SetRate(rate);
    std::vector<std::int64_t> sent(3);
    std::vector<std::thread> uploads;
    for (std::int64_t& bytes : sent) {
        uploads.emplace_back([&] { bytes = SendFor(time, limiter, 10s); });
    }
    for (std::thread& upload : uploads) {
        upload.join();
    }
    // Every thread moves the shared clock, so together they cannot reach the rate, but must not pass it.
    const std::int64_t elapsedBytes = rate * time.Elapsed().count() / 1'000'000'000;
    EXPECT_LE(sent[0] + sent[1] + sent[2], elapsedBytes + rate / 10 + 3 * 64 * 1024);
}

} // namespace
} // namespace quillora
