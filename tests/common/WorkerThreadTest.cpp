/*
 * Checks TWorkerThread against a TMainThreadQueue. Tasks the work posts run on the main queue in
 * posting order, and the finished callback runs after them. After Shutdown and the worker's
 * destruction, nothing posted earlier is delivered.
 */
#include "common/uMainThread.h"
#include "common/uWorkerThread.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(WorkerThreadTest, TasksAndTheEndReachTheMainThreadInOrder) {
    TMainThreadQueue mainThread;
    std::vector<std::string> delivered;
    TWorkerThread worker(mainThread);
    EXPECT_FALSE(worker.Started());
    worker.Start(
        [&] {
            worker.PostToMainThread([&] { delivered.push_back("status"); });
            worker.PostToMainThread([&] { delivered.push_back("progress"); });
        },
        [&] { delivered.push_back("finished"); });
    // ProcessUntil runs queued main-thread tasks until all three deliveries arrive or 10 s pass.
    // The ASSERT ends the test on a timeout.
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return delivered.size() == 3; }, 10s));
    EXPECT_THAT(delivered, ElementsAre("status", "progress", "finished"));
    // Once "finished" has run, the worker reports Finished and not Running.
    EXPECT_TRUE(worker.Finished());
    EXPECT_FALSE(worker.Running());
}

TEST(WorkerThreadTest, NothingIsDeliveredAfterShutdownAndARunningWorkIsStopped) {
    TMainThreadQueue mainThread;
    std::vector<std::string> delivered;
    std::atomic<bool> stop{false};
    auto worker = std::make_unique<TWorkerThread>(mainThread);
    worker->Start(
        [&] {
            worker->PostToMainThread([&] { delivered.push_back("before"); });
            while (!stop.load()) {
                std::this_thread::sleep_for(1ms);
            }
        },
        [&] { delivered.push_back("finished"); });

    // The stop function sets the flag that the work loop polls every millisecond. Once Shutdown
    // returns, the thread has ended.
    worker->Shutdown([&] { stop.store(true); });
    EXPECT_TRUE(worker->Finished()) << "the thread has ended";
    worker.reset();
    // "before" was already posted, yet processing the queue after the worker is destroyed delivers
    // neither it nor "finished".
    mainThread.ProcessPending();
    EXPECT_THAT(delivered, IsEmpty());
}

} // namespace
} // namespace quillora
