#include "application/uQueueDurations.h"

#include "application/uUploadQueue.h"
#include "common/uMainThread.h"

namespace quillora {

namespace {

// Rows told their duration in one task of the main thread: a few milliseconds of the window's work.
constexpr std::size_t kRowsPerSlice = 256;

} // namespace

TQueueDurations::TQueueDurations(TUploadQueue& queue, TMainThread& mainThread)
    : FQueue(queue), FMainThread(mainThread),
      FProber(mainThread, FCache, [this](const TDurationProber::TResults& results) { Show(results); }),
      FQueueConnection(queue.Changed.Connect([this](const TQueueChange& change) { FollowQueue(change); })) {
    RequestRows(0, FQueue.Count());
}

TQueueDurations::~TQueueDurations() {
    FAlive->Value = false;
}

void TQueueDurations::FollowQueue(const TQueueChange& change) {
    switch (change.Kind) {
    case TQueueChangeKind::RowsInserted:
        RequestRows(change.First, change.Count);
        break;
    case TQueueChangeKind::QueueReset:
        RequestRows(0, FQueue.Count());
        break;
    case TQueueChangeKind::RowChanged:
        // An edited row that shows another file lost its duration; a status change kept it.
        RequestRows(change.First, 1);
        break;
    default:
        break;
    }
}

void TQueueDurations::SetShown(bool shown) {
    if (shown == FShown) {
        return;
    }
    FShown = shown;
    if (shown) {
        RequestRows(0, FQueue.Count());
    } else {
        FProber.DropWaiting();
    }
}

void TQueueDurations::RequestRows(std::size_t first, std::size_t count) {
    if (!FShown) {
        return;
    }
    const auto& rows = FQueue.Rows();
    for (std::size_t i = first; i < first + count && i < rows.size(); ++i) {
        if (rows[i]->Cells().Duration.empty()) {
            FProber.Request(rows[i]->Cells().Filename);
        }
    }
}

void TQueueDurations::Show(const TDurationProber::TResults& results) {
    for (const auto& [file, duration] : results) {
        FWaiting[file] = DurationText(duration);
    }
    // Rows of the new files may stand before the slice under way: the walk starts again at the top.
    FNextRow = 0;
    if (!FSlicePosted) {
        ShowSlice();
    }
}

void TQueueDurations::ShowSlice() {
    FSlicePosted = false;
    std::size_t shown = 0;
    // Showing a duration tells the queue's listeners, who may change the rows: the list is looked at
    // afresh for every row.
    for (; FNextRow < FQueue.Count() && shown < kRowsPerSlice; ++FNextRow) {
        const TQueueCells& cells = FQueue.Rows()[FNextRow]->Cells();
        const auto text = FWaiting.find(cells.Filename);
        if (text != FWaiting.end() && cells.Duration != text->second) {
            FQueue.SetDuration(FNextRow, text->second);
            ++shown;
        }
    }
    if (FNextRow < FQueue.Count()) {
        FSlicePosted = true;
        FMainThread.Post([this, alive = FAlive] {
            if (alive->Value) {
                ShowSlice();
            }
        });
        return;
    }
    FWaiting.clear();
}

} // namespace quillora
