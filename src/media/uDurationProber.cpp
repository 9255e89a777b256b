/*
 * Runs one worker thread, started by the first request, that takes file names from a first-in,
 * first-out queue, asks the duration cache for each and posts the results to the main thread in
 * batches. FWaitingSet mirrors FWaiting so that a name is waiting only once. The destructor stops
 * the thread, and the shared alive flag keeps batches that are already posted from reaching a
 * destroyed prober.
 */
#include "media/uDurationProber.h"

#include "common/uMainThread.h"

namespace quillora {

namespace {

// Results handed over at once; the rest follow when the queue of files runs dry or the next batch is
// full.
constexpr std::size_t kBatchSize = 64;

} // namespace

TDurationProber::TDurationProber(TMainThread& mainThread, TDurationCache& cache,
                                 std::function<void(const TResults&)> onProbed)
    : FMainThread(mainThread), FCache(cache), FOnProbed(std::move(onProbed)) {}

TDurationProber::~TDurationProber() {
    // Cleared first, so a batch that is posted but has not run yet is dropped.
    FAlive->Value = false;
    {
        const std::lock_guard lock(FMutex);
        FStopping = true;
    }
    // Ends the probe under way, which the condition variable's wait alone would not interrupt.
    FStop.request_stop();
    FWaitingChanged.notify_all();
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TDurationProber::Request(const std::string& file) {
    {
        const std::lock_guard lock(FMutex);
        if (!FWaitingSet.insert(file).second) {
            return;
        }
        FWaiting.push_back(file);
    }
    FWaitingChanged.notify_one();
    // Called on the main thread only, so this check and the start cannot race.
    if (!FThread.joinable()) {
        FThread = std::thread([this] { Work(); });
    }
}

void TDurationProber::DropWaiting() {
    const std::lock_guard lock(FMutex);
    FWaiting.clear();
    FWaitingSet.clear();
}

void TDurationProber::Work() {
    TResults batch;
    std::unique_lock lock(FMutex);
    for (;;) {
        // The queue ran dry, so what has been gathered is handed over before waiting again: 70
        // files give a batch of 64 and then one of 6.
        if (FWaiting.empty() && !batch.empty()) {
            lock.unlock();
            Deliver(std::exchange(batch, {}));
            lock.lock();
            continue;
        }
        FWaitingChanged.wait(lock, [this] { return FStopping || !FWaiting.empty(); });
        if (FStopping) {
            return;
        }
        const std::string file = std::move(FWaiting.front());
        FWaiting.pop_front();
        FWaitingSet.erase(file);
        lock.unlock();
        // Probed without the lock, so requests and DropWaiting do not wait for a slow file.
        batch.emplace_back(file, FCache.DurationOf(file, FStop.get_token()));
        if (batch.size() == kBatchSize) {
            Deliver(std::exchange(batch, {}));
        }
        lock.lock();
    }
}

void TDurationProber::Deliver(TResults results) {
    FMainThread.Post([this, alive = FAlive, results = std::move(results)] {
        if (alive->Value) {
            FOnProbed(results);
        }
    });
}

} // namespace quillora
