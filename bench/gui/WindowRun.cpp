/*
 * Helpers shared by the window benchmarks: a one-row item for the demo website's open upload, and
 * a run started with actUpload that blocks until it ends.
 */
#include "WindowRun.h"

#include "gui/mainform/frmMainForm.h"

#include <QAction>
#include <QEventLoop>

namespace quillora::bench {

TUploadItemPtr VideoRow(const std::filesystem::path& file) {
    auto item = std::make_shared<TUploadItem>();
    item->Website = "DemoTube Open";
    item->Title = "Benchmark video";
    item->Description = "A test file of random bytes.";
    item->Tags = "benchmark";
    item->Filename = file.string();
    return item;
}

void UploadAllAndWait(TQuilloraMainForm& form) {
    TUploadQueue& queue = form.Queue();
    QEventLoop loop;
    // The listener quits the loop once the run state changes and the queue is no longer uploading.
    const TConnection listener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::RunStateChanged && !queue.IsUploading()) {
            loop.quit();
        }
    });
    form.Action("actUpload")->trigger();
    // A run that ended, or never started, during trigger() sends no later change to quit the loop,
    // so exec is skipped then.
    if (queue.IsUploading()) {
        loop.exec();
    }
}

} // namespace quillora::bench
