#pragma once

#include "common/uTransferRate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillora {

// The speed and the time left of a transfer, as the front ends show them.
struct TTransferEstimate {
    double BytesPerSecond = 0;         // 0 while unknown
    std::optional<double> SecondsLeft; // none while the speed is unknown
};

// The figures put into `pattern` ("%s/s, %s left" gives "1.2 MiB/s, 0:12 left") beside a progress bar;
// empty while the speed is unknown.
std::string EstimateText(const TTransferEstimate& estimate, const std::string& pattern);

// Speed and time left of a run of uploads: of the file being sent, and of the whole run, which still has
// the current file's bytes to send and the files after it. The run's speed goes on from file to file, so
// the time between two files (logging in, reading pages) lowers it, just as it lengthens the run; it
// looks back half a minute, so that a run of hours does not change its end at every file.
class TRunEstimate {
public:
    // A file of `fileBytes` begins `seconds` after the run's start; `bytesAfter` are the sizes of the
    // run's files still to go after it.
    void FileStarted(std::int64_t fileBytes, std::int64_t bytesAfter, double seconds);
    // `done` of the file's upload of `total` bytes are sent.
    void BytesSent(std::int64_t done, std::int64_t total, double seconds);

    TTransferEstimate CurrentFile() const;
    // The run's time left is never shorter than the current file's, which is part of it.
    TTransferEstimate Run() const;
    // The share of the run's bytes sent, in whole percent (rounded down): files of all sizes count by
    // their bytes, not one row each.
    int RunPercent() const;
    // The current file's bytes still to send and the files after it.
    std::int64_t RunBytesLeft() const;

private:
    TTransferRate FFileRate;
    TTransferRate FRunRate{30.0};
    std::int64_t FSentBefore = 0; // bytes of the files before the current one
    std::int64_t FFileDone = 0;
    std::int64_t FFileTotal = 0;
    std::int64_t FBytesAfter = 0;
};

} // namespace quillora
