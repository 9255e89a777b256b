#include "common/uTransferRate.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

constexpr double kShortestInterval = 0.25;

} // namespace

void TTransferRate::Add(std::int64_t done, double seconds) {
    if (!FStarted) {
        FStarted = true;
        FLastDone = done;
        FLastSeconds = seconds;
        return;
    }
    const double elapsed = seconds - FLastSeconds;
    // Figures that come close together (a burst into the network's buffers) add their bytes to the
    // next interval, so that one short burst does not look like the speed.
    if (elapsed < kShortestInterval) {
        return;
    }
    const double rate = static_cast<double>(std::max<std::int64_t>(0, done - FLastDone)) / elapsed;
    FRate = FHasRate ? FRate + (1 - std::exp(-elapsed / FSmoothingSeconds)) * (rate - FRate) : rate;
    FHasRate = true;
    FLastDone = done;
    FLastSeconds = seconds;
}

std::optional<double> TTransferRate::SecondsLeft(std::int64_t total) const {
    if (FRate <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(std::max<std::int64_t>(0, total - FLastDone)) / FRate;
}

} // namespace quillora
