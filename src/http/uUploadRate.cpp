/*
 * Limits the combined upload speed of the process with one token bucket that every request body
 * draws from. The free functions share one limiter built on first use, which runs on the steady
 * clock and real sleeps. Take loops over Grant. Grant refills the bucket from the time passed and
 * either hands out whole bytes or names a wait. Take sleeps between tries until bytes come or the
 * abort flag is set.
 */
#include "http/uUploadRate.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace quillora {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;

TUploadRateLimiter& ProcessLimiter() {
    static TUploadRateLimiter limiter(
        [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::nanoseconds wait) { std::this_thread::sleep_for(wait); });
    return limiter;
}

} // namespace

void SetMaxUploadRate(std::int64_t bytesPerSecond) {
    ProcessLimiter().SetRate(bytesPerSecond);
}

std::int64_t MaxUploadRate() {
    return ProcessLimiter().Rate();
}

std::size_t TakeUploadAllowance(std::size_t wanted, const std::atomic<bool>& aborted) {
    return ProcessLimiter().Take(wanted, aborted);
}

TUploadRateLimiter::TUploadRateLimiter(TClock now, TSleep sleep)
    : FNow(std::move(now)), FSleep(std::move(sleep)), FLastRefill(FNow()) {}

void TUploadRateLimiter::SetRate(std::int64_t bytesPerSecond) {
    const std::lock_guard lock(FLock);
    const bool wasLimited = FRate > 0;
    if (wasLimited) {
        Refill(); // what the old rate earned until now
    }
    FRate = std::max<std::int64_t>(bytesPerSecond, 0);
    // Coming from no limit, the bucket starts full and the clock restarts, because FLastRefill was
    // not advanced while unlimited and would otherwise credit all that time.
    if (!wasLimited) {
        FTokens = Burst();
        FLastRefill = FNow();
    }
    // A lowered rate shrinks the burst, so saved tokens are cut at once: going from 1,000,000 B/s
    // (burst 100,000) to 50,000 B/s leaves at most 16,384.
    FTokens = std::min(FTokens, Burst());
}

std::int64_t TUploadRateLimiter::Rate() const {
    const std::lock_guard lock(FLock);
    return FRate;
}

std::size_t TUploadRateLimiter::Take(std::size_t wanted, const std::atomic<bool>& aborted) {
    if (wanted == 0) {
        return 0;
    }
    // The flag is checked before each try and every wait is capped at kLongestWait, so an abort is
    // noticed within about 100 ms.
    while (!aborted) {
        const TGrant grant = Grant(wanted);
        if (grant.Bytes > 0) {
            return grant.Bytes;
        }
        // Outside the lock, so that other uploads and a new rate are not held up.
        FSleep(grant.Wait);
    }
    return 0;
}

TUploadRateLimiter::TGrant TUploadRateLimiter::Grant(std::size_t wanted) {
    const std::lock_guard lock(FLock);
    if (FRate == 0) {
        return {wanted, {}};
    }
    Refill();
    if (FTokens >= 1) {
        const auto bytes =
            static_cast<std::size_t>(std::min(std::floor(FTokens), static_cast<double>(wanted)));
        FTokens -= static_cast<double>(bytes);
        return {bytes, {}};
    }
    // Waiting for a useful amount rather than for the next byte keeps the reads large.
    const double target = std::min(static_cast<double>(wanted), Burst());
    const double waitNanoseconds =
        std::ceil((target - FTokens) * kNanosecondsPerSecond / static_cast<double>(FRate));
    const std::chrono::nanoseconds wait(static_cast<std::int64_t>(waitNanoseconds));
    return {0, std::min<std::chrono::nanoseconds>(wait, kLongestWait)};
}

void TUploadRateLimiter::Refill() {
    const auto now = FNow();
    const auto passed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - FLastRefill);
    FLastRefill = now;
    // Whole nanoseconds times the rate are exact in a double, so whole steps earn whole bytes.
    const double earned =
        static_cast<double>(passed.count()) * static_cast<double>(FRate) / kNanosecondsPerSecond;
    FTokens = std::min(FTokens + earned, Burst());
}

double TUploadRateLimiter::Burst() const {
    return std::max(static_cast<double>(FRate) / 10, static_cast<double>(kSmallestBurst));
}

} // namespace quillora
