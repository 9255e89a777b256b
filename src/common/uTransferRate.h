#pragma once

#include <cstdint>
#include <optional>

namespace quillora {

// The speed of a transfer and the time it still needs, from the bytes sent so far and when. The speed
// is smoothed over the last seconds, so that one quick or slow moment does not make the figures jump.
class TTransferRate {
public:
    // The speed looks back about `smoothingSeconds`: short for a file's speed, which should follow the
    // network, longer for a whole run's, which should not jump between two files.
    explicit TTransferRate(double smoothingSeconds = 3.0) : FSmoothingSeconds(smoothingSeconds) {}

    // `done` bytes had been sent `seconds` after some fixed start.
    void Add(std::int64_t done, double seconds);
    // A new transfer begins.
    void Restart() { *this = TTransferRate(FSmoothingSeconds); }

    // Bytes per second; 0 until a second figure came at a later time.
    double BytesPerSecond() const { return FRate; }
    // Seconds until `total` bytes are sent at the present speed; none while the speed is unknown.
    std::optional<double> SecondsLeft(std::int64_t total) const;

private:
    double FSmoothingSeconds;
    bool FStarted = false;
    std::int64_t FLastDone = 0;
    double FLastSeconds = 0;
    bool FHasRate = false;
    double FRate = 0;
};

} // namespace quillora
