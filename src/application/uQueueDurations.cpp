#include "application/uQueueDurations.h"

#include "application/uUploadQueue.h"

#include <unordered_map>

namespace quillora {

TQueueDurations::TQueueDurations(TUploadQueue& queue, TMainThread& mainThread)
    : FQueue(queue),
      FProber(mainThread, FCache, [this](const TDurationProber::TResults& results) { Show(results); }),
      FQueueConnection(queue.Changed.Connect([this](const TQueueChange& change) { FollowQueue(change); })) {
    RequestRows(0, FQueue.Count());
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

void TQueueDurations::RequestRows(std::size_t first, std::size_t count) {
    const auto& rows = FQueue.Rows();
    for (std::size_t i = first; i < first + count && i < rows.size(); ++i) {
        if (rows[i]->Cells().Duration.empty()) {
            FProber.Request(rows[i]->Cells().Filename);
        }
    }
}

void TQueueDurations::Show(const TDurationProber::TResults& results) {
    std::unordered_map<std::string, std::string> texts;
    for (const auto& [file, duration] : results) {
        texts[file] = DurationText(duration);
    }
    // A copy: showing a duration tells the queue's listeners, who may change the rows.
    const std::vector<TQueueRowPtr> rows = FQueue.Rows();
    for (const TQueueRowPtr& row : rows) {
        const auto text = texts.find(row->Cells().Filename);
        if (text != texts.end()) {
            FQueue.SetDuration(row, text->second);
        }
    }
}

} // namespace quillora
