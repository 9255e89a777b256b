#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quillora {
class TMainThread;
class TMainThreadQueue;
} // namespace quillora

namespace quillora::cli {

// True when standard error is a terminal, where progress bars are drawn in place.
bool StdErrIsTerminal();

// One line read from standard input without echo when it is a terminal (a password); none at end of input.
std::string ReadSecretLine(const std::string& prompt);

// A progress bar redrawn in place on standard error: "label [#####     ]  45%  12.3 of 27.0 MiB".
std::string ProgressBarText(const std::string& label, std::int64_t done, std::int64_t total);

// Ctrl-C and SIGTERM, turned from signals into a flag, with an empty task posted to the main thread so
// that a wait on its queue wakes up and looks. While it lives, the two signals do not end the program.
class TInterruptWatcher {
public:
    explicit TInterruptWatcher(TMainThread& mainThread);
    ~TInterruptWatcher();
    TInterruptWatcher(const TInterruptWatcher&) = delete;
    TInterruptWatcher& operator=(const TInterruptWatcher&) = delete;

    bool Interrupted() const { return FInterrupted.load(); }

    // Runs the main thread's queue until `done` holds; the first interrupt calls `onInterrupt` (Abort,
    // Cancel) and the wait goes on until the work has stopped. Threads started before the watcher was
    // made may still be ended by a signal: make the watcher first.
    void Wait(TMainThreadQueue& mainThread, const std::function<bool()>& done,
              const std::function<void()>& onInterrupt) const;

private:
    std::atomic<bool> FInterrupted{false};
    std::atomic<bool> FStopping{false};
    std::thread FWatcher;
};

} // namespace quillora::cli
