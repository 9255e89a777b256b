#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace quillora {

// The most bytes per second that request bodies of this process may send together; 0 = no limit.
// From any thread, at any time; a transfer under way follows a new value within a fraction of a
// second.
void SetMaxUploadRate(std::int64_t bytesPerSecond);
std::int64_t MaxUploadRate();
// How many of `wanted` bytes of a request body may be sent now under the upload speed limit;
// waits while none may, in slices of at most 100 ms, and returns 0 only once `aborted` is set.
std::size_t TakeUploadAllowance(std::size_t wanted, const std::atomic<bool>& aborted);

// A token bucket: bytes may be sent as the rate earns them, and up to a small burst (a tenth of a
// second of the rate, at least 16 KiB) saved while nothing is sent, so that the rate holds over
// seconds and a lowered rate bites at once. Thread-safe; the functions above share one of these.
class TUploadRateLimiter {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    using TSleep = std::function<void(std::chrono::nanoseconds)>;

    static constexpr std::chrono::milliseconds kLongestWait{100};
    static constexpr std::int64_t kSmallestBurst = 16 * 1024;

    TUploadRateLimiter(TClock now, TSleep sleep);

    // 0 or less: no limit. The bucket starts full.
    void SetRate(std::int64_t bytesPerSecond);
    std::int64_t Rate() const;
    // As TakeUploadAllowance.
    std::size_t Take(std::size_t wanted, const std::atomic<bool>& aborted);

private:
    // The bytes that may go now, at most `wanted`, taken from the bucket; else how long to wait for
    // the bytes asked for (up to a burst), at most kLongestWait.
    struct TGrant {
        std::size_t Bytes = 0;
        std::chrono::nanoseconds Wait{0};
    };
    TGrant Grant(std::size_t wanted);
    // Adds what the rate has earned since the last refill, up to a burst. Under FLock.
    void Refill();
    double Burst() const;

    TClock FNow;
    TSleep FSleep;
    mutable std::mutex FLock;
    std::int64_t FRate = 0;
    double FTokens = 0;
    std::chrono::steady_clock::time_point FLastRefill;
};

} // namespace quillora
