#include "common/uMainThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadQueueTest, RunsPostedTasksInOrderOnlyWhenProcessed) {
    TMainThreadQueue queue;
    std::vector<int> ran;
    for (int i = 0; i < 5; ++i) {
        queue.Post([&ran, i] { ran.push_back(i); });
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.ProcessPending(), 5u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(queue.ProcessPending(), 0u);
}

TEST(MainThreadQueueTest, TaskPostedWhileProcessingRunsInALaterPass) {
    TMainThreadQueue queue;
    std::vector<std::string> ran;
    queue.Post([&] {
        ran.push_back("first");
        queue.Post([&] { ran.push_back("posted by first"); });
    });
    queue.ProcessPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    queue.ProcessPending();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted by first"}));
}

TEST(MainThreadQueueTest, ProcessUntilWakesForAWorkerThatFinishesAtOnce) {
    TMainThreadQueue queue;
    bool finished = false; // touched on the main thread only
    std::thread worker([&queue, &finished] { queue.Post([&finished] { finished = true; }); });
    EXPECT_TRUE(queue.ProcessUntil([&] { return finished; }, 10s));
    worker.join();
}

TEST(MainThreadQueueTest, ProcessUntilGivesUpAfterItsTimeout) {
    TMainThreadQueue queue;
    EXPECT_FALSE(queue.ProcessUntil([] { return false; }, 20ms));
}

} // namespace
} // namespace quillora
