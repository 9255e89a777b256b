#pragma once

#include "common/uSignal.h"
#include "media/uDurationProber.h"

#include <cstddef>

namespace quillora {

class TMainThread;
class TUploadQueue;
struct TQueueChange;

// Keeps the queue's Duration column filled: the file of every row added, loaded or edited is probed in
// the background, and each row of that file shows the duration once it is known.
class TQueueDurations {
public:
    TQueueDurations(TUploadQueue& queue, TMainThread& mainThread);

private:
    void FollowQueue(const TQueueChange& change);
    void RequestRows(std::size_t first, std::size_t count);
    void Show(const TDurationProber::TResults& results);

    TUploadQueue& FQueue;
    TDurationCache FCache;
    TDurationProber FProber;
    TConnection FQueueConnection;
};

} // namespace quillora
