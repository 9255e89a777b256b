#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quillora {

class TMainThread;

// The thread of one worker object (an upload, a login check, a catalogue download, a connection test):
// it runs the work once, says whether it runs or has finished, and hands tasks to the main thread in
// order. A task of a worker that has been shut down is dropped, never delivered to freed memory.
class TWorkerThread {
public:
    explicit TWorkerThread(TMainThread& mainThread);
    // Waits for a thread still running; the owner has shut it down before.
    ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs `work` on a thread of its own, then hands `finished` to the main thread. Once only.
    void Start(std::function<void()> work, std::function<void()> finished);
    // From any thread.
    void PostToMainThread(std::function<void()> task);

    // Main thread, before the owner goes: no task is delivered from now on, and a thread still
    // running is stopped with `stop` and waited for.
    void Shutdown(const std::function<void()>& stop);

    bool Started() const { return FThread.joinable(); }
    bool Running() const { return FRunning.load(); }
    // True once the work is over, however quickly that happened.
    bool Finished() const { return FFinished.load(); }

private:
    struct TAlive {
        bool Value = true; // read and written on the main thread only
    };

    TMainThread& FMainThread;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();
    std::thread FThread;
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FFinished{false};
};

} // namespace quillora
