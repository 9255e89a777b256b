#include "common/uRunEstimate.h"

#include "common/uFormat.h"

#include <algorithm>

namespace quillora {

std::string EstimateText(const TTransferEstimate& estimate, const std::string& pattern) {
    if (estimate.BytesPerSecond <= 0 || !estimate.SecondsLeft) {
        return {};
    }
    return FormatText(pattern, {ByteCountText(static_cast<std::int64_t>(estimate.BytesPerSecond)),
                                ClockText(*estimate.SecondsLeft)});
}

void TRunEstimate::FileStarted(std::int64_t fileBytes, std::int64_t bytesAfter, double seconds) {
    FSentBefore += FFileDone;
    FFileDone = 0;
    FFileTotal = fileBytes;
    FBytesAfter = bytesAfter;
    // The file's speed counts from its first bytes, not from the pages read before them.
    FFileRate.Restart();
    FRunRate.Add(FSentBefore, seconds);
}

void TRunEstimate::BytesSent(std::int64_t done, std::int64_t total, double seconds) {
    FFileDone = done;
    if (total > 0) {
        FFileTotal = total;
    }
    FFileRate.Add(done, seconds);
    FRunRate.Add(FSentBefore + done, seconds);
}

TTransferEstimate TRunEstimate::CurrentFile() const {
    return {FFileRate.BytesPerSecond(), FFileRate.SecondsLeft(FFileTotal)};
}

std::int64_t TRunEstimate::RunBytesLeft() const {
    return FFileTotal - FFileDone + FBytesAfter;
}

TTransferEstimate TRunEstimate::Run() const {
    TTransferEstimate run{FRunRate.BytesPerSecond(),
                          FRunRate.SecondsLeft(FSentBefore + FFileTotal + FBytesAfter)};
    // The run's speed looks further back than the file's: after a fast file, a slow one would otherwise
    // end after the run that holds it.
    const std::optional<double> fileLeft = CurrentFile().SecondsLeft;
    if (run.SecondsLeft && fileLeft) {
        run.SecondsLeft = std::max(*run.SecondsLeft, *fileLeft);
    }
    return run;
}

int TRunEstimate::RunPercent() const {
    const std::int64_t all = FSentBefore + FFileTotal + FBytesAfter;
    if (all <= 0) {
        return 0;
    }
    return static_cast<int>(std::clamp<std::int64_t>((FSentBefore + FFileDone) * 100 / all, 0, 100));
}

} // namespace quillora
