#pragma once

#include "engine/uTypes.h"

#include <string>

namespace quillora {

// What a run has done: the rows uploaded and the rows that failed, and whether it was stopped before
// its end.
struct TRunTally {
    int Uploaded = 0;
    int Failed = 0;
    bool Stopped = false;

    // One row's final result; a row stopped or never started counts as neither.
    void Count(TUploadResult result);
    bool operator==(const TRunTally&) const = default;
};

// The note the desktop shows at the end of a run, in the language: a heading and a line with the counts.
struct TRunEndNote {
    std::string Summary;
    std::string Body;
    bool operator==(const TRunEndNote&) const = default;
};

TRunEndNote RunEndNote(const TRunTally& tally);

} // namespace quillora
