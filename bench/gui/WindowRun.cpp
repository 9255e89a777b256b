#include "WindowRun.h"

#include "gui/mainform/frmMainForm.h"

#include <QAction>
#include <QEventLoop>

namespace quillora::bench {

void UploadAllAndWait(TQuilloraMainForm& form) {
    TUploadQueue& queue = form.Queue();
    QEventLoop loop;
    const TConnection listener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::RunStateChanged && !queue.IsUploading()) {
            loop.quit();
        }
    });
    form.Action("actUpload")->trigger();
    if (queue.IsUploading()) {
        loop.exec();
    }
}

} // namespace quillora::bench
