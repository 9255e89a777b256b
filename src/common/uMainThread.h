#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillora {

// Whatever runs the front end's event loop. Worker threads hand status texts, progress and debug
// lines over through it; tasks run on the main thread in the order they were posted.
class TMainThread {
public:
    virtual ~TMainThread() = default;
    virtual void Post(std::function<void()> task) = 0;
};

// A plain task queue for front ends without an event loop of their own (the command line, tests):
// the main thread drains it whenever it waits.
class TMainThreadQueue : public TMainThread {
public:
    void Post(std::function<void()> task) override;

    // Runs every task posted so far, in order; returns how many ran.
    std::size_t ProcessPending();

    // Runs tasks as they arrive until `done` holds after a pass, or until `timeout` has passed.
    // Returns whether `done` held. `done` is looked at after each batch of tasks, so whatever makes it
    // true must post a task (a worker posts one when it finishes).
    bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    std::mutex FMutex;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FTasks;
};

} // namespace quillora
