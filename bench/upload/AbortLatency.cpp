/*
 * Measures how long THTTPWrapper::Abort takes to make a blocked request return. TimeAbort is the
 * shared harness: the request runs on a worker thread while this thread waits for a sign that the
 * request is busy, records the time and calls Abort. The latency is the gap between that call and
 * the worker's return. AbortStalledRequests learns that a GET is held by polling the demo
 * website's /stats through a separate observer session. AbortRunningUploads learns that enough
 * bytes are sent through the upload's progress callback and a condition variable.
 */
#include "AbortLatency.h"

#include "BenchSupport.h"
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "UploadTimings.h"
#include "http/uHTTPWrapper.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillora::bench {
namespace {

using TClock = std::chrono::steady_clock;

// Upper bound for every wait below; it is long so that a slow machine does not fail a wait before
// the request gets going.
constexpr auto kGenerousWait = std::chrono::seconds(60);

// Runs `request` on a thread of its own, calls `waitUntilBusy` here, aborts the session and answers
// how long the request took to return after that. The request must end with an error.
double TimeAbort(THTTPWrapper& session, const std::function<void()>& request,
                 const std::function<void()>& waitUntilBusy) {
    // Written only by the worker and read only after join, which orders the write before the read.
    TClock::time_point returned;
    bool failed = false;
    std::thread worker([&] {
        try {
            request();
        } catch (const std::exception&) {
            // Any std::exception counts as the abort taking effect; a request that returns
            // normally is rejected after join.
            failed = true;
        }
        // Taken after the catch, so the measured time includes unwinding the failed request.
        returned = TClock::now();
    });
    TClock::time_point aborted;
    try {
        waitUntilBusy();
        aborted = TClock::now();
        session.Abort();
    } catch (...) {
        session.Abort();
        worker.join();
        throw;
    }
    worker.join();
    if (!failed) {
        throw std::runtime_error("a request ended normally although it was aborted");
    }
    return std::chrono::duration<double, std::milli>(returned - aborted).count();
}

// Polls /stats every 2 ms until the text between "stalled=" and the line end equals `count`
// exactly, or throws after kGenerousWait.
void WaitForStalledCount(THTTPWrapper& observer, const test::TDemoWebsiteProcess& website,
                         const std::string& count) {
    const auto deadline = TClock::now() + kGenerousWait;
    test::TLines stats;
    for (;;) {
        observer.Get(website.URL("/stats"), false, stats);
        if (test::Cut(stats, "stalled=", "\n") == count) {
            return;
        }
        if (TClock::now() > deadline) {
            throw std::runtime_error("the demo website's stalled requests did not reach " + count);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

std::vector<double> AbortStalledRequests(int attempts) {
    // --stall-path makes the website hold GETs to /stall without answering, so each request blocks
    // until it is aborted.
    test::TDemoWebsiteProcess website({"--stall-path", "/stall"});
    RemoveOnSignal(website.Storage());
    THTTPWrapper observer;
    std::vector<double> latencies;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The website lets go of the last aborted request once it sees the connection closed.
        WaitForStalledCount(observer, website, "0");
        // A fresh session per attempt, because the previous one has been aborted.
        THTTPWrapper session;
        latencies.push_back(TimeAbort(
            session,
            [&] {
                test::TLines lines;
                session.Get(website.URL("/stall"), false, lines);
            },
            [&] { WaitForStalledCount(observer, website, "1"); }));
    }
    return latencies;
}

std::vector<double> AbortRunningUploads(int attempts, int slowMilliseconds, const std::filesystem::path& file,
                                        std::int64_t abortAfter) {
    test::TDemoWebsiteProcess website({"--slow-ms", std::to_string(slowMilliseconds)});
    RemoveOnSignal(website.Storage());
    const std::string pageURL = website.URL("/open/upload");
    std::vector<double> latencies;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        THTTPWrapper session;
        const TMultipartFormData form = OpenUploadForm(session, pageURL, file);
        std::mutex mutex;
        std::condition_variable sentEnough;
        bool reached = false;
        // Called as bytes go out; once `abortAfter` is reached it sets the flag under the mutex,
        // which wakes the waiter below.
        session.OnProgress = [&](THTTPWrapper&, std::int64_t done, std::int64_t) {
            if (done >= abortAfter) {
                std::lock_guard lock(mutex);
                reached = true;
                sentEnough.notify_all();
            }
        };
        session.SetReportProgress(true);
        latencies.push_back(TimeAbort(
            session,
            [&] {
                test::TLines lines;
                session.PostMultiform(pageURL, form, lines);
            },
            [&] {
                std::unique_lock lock(mutex);
                // The predicate form also covers a notification that arrived before the wait
                // began, and spurious wakeups.
                if (!sentEnough.wait_for(lock, kGenerousWait, [&] { return reached; })) {
                    throw std::runtime_error("the upload to abort did not get going");
                }
                // Unlocked before sleeping so that progress callbacks are not held up. The extra
                // delay cycles through 0 to slowMilliseconds; with 5 it is attempt % 6, that is 0
                // to 5 ms.
                lock.unlock();
                // Not always at the same point of the website's pauses.
                std::this_thread::sleep_for(std::chrono::milliseconds(attempt % (slowMilliseconds + 1)));
            }));
    }
    return latencies;
}

} // namespace quillora::bench
