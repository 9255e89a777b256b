/*
 * Runs one piece of work on a thread of its own and routes its tasks through the main thread's
 * queue. Each task is wrapped to check a shared alive flag, which Shutdown and the destructor
 * clear, so tasks that run after that are dropped.
 */
#include "common/uWorkerThread.h"

#include "common/uMainThread.h"

namespace quillora {

TWorkerThread::TWorkerThread(TMainThread& mainThread) : FMainThread(mainThread) {}

TWorkerThread::~TWorkerThread() {
    FAlive->Value = false;
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TWorkerThread::Start(std::function<void()> work, std::function<void()> finished) {
    FThread = std::thread([this, work = std::move(work), finished = std::move(finished)] {
        FRunning.store(true);
        work();
        FRunning.store(false);
        FFinished.store(true);
        // Posted even without a handler: it wakes an owner that waits on the main thread's queue.
        PostToMainThread([finished] {
            if (finished) {
                finished();
            }
        });
    });
}

void TWorkerThread::PostToMainThread(std::function<void()> task) {
    // The flag is held by shared pointer, so a task still queued can read it after the worker is
    // gone.
    FMainThread.Post([alive = FAlive, task = std::move(task)] {
        if (alive->Value) {
            task();
        }
    });
}

void TWorkerThread::Shutdown(const std::function<void()>& stop) {
    FAlive->Value = false;
    if (FThread.joinable()) {
        stop();
        FThread.join();
    }
}

} // namespace quillora
