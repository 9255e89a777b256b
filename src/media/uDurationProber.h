#pragma once

#include "media/uDurationCache.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillora {

class TMainThread;

// Probes durations on a thread of its own, so that loading a long queue never waits for them, and hands
// them to the main thread in batches, so that a thousand files do not cost a thousand wake-ups.
class TDurationProber {
public:
    using TResults = std::vector<std::pair<std::string, TVideoDuration>>;

    // `onProbed` is told on the main thread.
    TDurationProber(TMainThread& mainThread, TDurationCache& cache,
                    std::function<void(const TResults&)> onProbed);
    // Main thread: files still waiting are dropped, the file being probed is given up.
    ~TDurationProber();
    TDurationProber(const TDurationProber&) = delete;
    TDurationProber& operator=(const TDurationProber&) = delete;

    // Main thread. A file already waiting is not queued twice.
    void Request(const std::string& file);
    // Main thread: the files still waiting are dropped; the one under way is told as usual.
    void DropWaiting();

private:
    struct TAlive {
        bool Value = true; // read and written on the main thread only
    };

    void Work();
    void Deliver(TResults results);

    TMainThread& FMainThread;
    TDurationCache& FCache;
    std::function<void(const TResults&)> FOnProbed;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();

    std::mutex FMutex;
    std::condition_variable FWaitingChanged;
    std::deque<std::string> FWaiting;
    std::unordered_set<std::string> FWaitingSet;
    bool FStopping = false;
    std::stop_source FStop; // ends the probe under way
    std::thread FThread;    // started by the first request
};

} // namespace quillora
