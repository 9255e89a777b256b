/*
 * Post appends under the mutex and wakes one waiter. ProcessPending swaps the whole queue out
 * under the lock and runs it unlocked. ProcessUntil alternates draining with waiting.
 */
#include "common/uMainThread.h"

namespace quillora {

void TMainThreadQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(FMutex);
        FTasks.push_back(std::move(task));
    }
    FPosted.notify_one();
}

std::size_t TMainThreadQueue::ProcessPending() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(FMutex);
        // Tasks run with the lock released, so a task may Post; its task runs on the next pass.
        tasks.swap(FTasks);
    }
    for (auto& task : tasks) {
        task();
    }
    return tasks.size();
}

bool TMainThreadQueue::ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ProcessPending();
        if (done()) {
            return true;
        }
        std::unique_lock lock(FMutex);
        // The predicate ignores spurious wakeups. At the deadline there is one last drain before
        // the final check.
        if (!FPosted.wait_until(lock, deadline, [this] { return !FTasks.empty(); })) {
            lock.unlock();
            ProcessPending();
            return done();
        }
    }
}

} // namespace quillora
