#pragma once

#include "common/uSignal.h"
#include "media/uDurationProber.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace quillora {

class TMainThread;
class TUploadQueue;
struct TQueueChange;

// Keeps the queue's Duration column filled: the file of every row added, loaded or edited is probed in
// the background, and each row of that file shows the duration once it is known. The rows are told in
// slices, each a task of its own on the main thread, so that thousands of rows of one file never hold
// the window.
class TQueueDurations {
public:
    TQueueDurations(TUploadQueue& queue, TMainThread& mainThread);
    ~TQueueDurations();
    TQueueDurations(const TQueueDurations&) = delete;
    TQueueDurations& operator=(const TQueueDurations&) = delete;

    // Whether the column is shown (at first it is). A hidden column costs nothing: no file is probed
    // until it is shown again, and then the rows that have no duration yet are.
    void SetShown(bool shown);

private:
    void FollowQueue(const TQueueChange& change);
    void RequestRows(std::size_t first, std::size_t count);
    void Show(const TDurationProber::TResults& results);
    // Tells the rows from FNextRow the durations waiting in FWaiting, a slice at a time.
    void ShowSlice();

    struct TAlive {
        bool Value = true;
    };

    TUploadQueue& FQueue;
    TMainThread& FMainThread;
    // Duration texts by file, known and not yet shown on every row of the file.
    std::unordered_map<std::string, std::string> FWaiting;
    std::size_t FNextRow = 0;
    bool FShown = true;
    bool FSlicePosted = false;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();
    TDurationCache FCache;
    TDurationProber FProber;
    TConnection FQueueConnection;
};

} // namespace quillora
