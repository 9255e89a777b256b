#pragma once

#include "common/uMainThread.h"

#include <QObject>

namespace quillora {

// The Qt event loop as the core's main thread: tasks posted from any thread run on the thread of the
// application object, in the order they were posted. Tasks still waiting when this object is destroyed
// are dropped. Create it after the application object.
class TQtMainThread : public TMainThread {
public:
    TQtMainThread();

    void Post(std::function<void()> task) override;

private:
    // Lives on the main thread; queued calls to it run there.
    QObject FReceiver;
};

} // namespace quillora
