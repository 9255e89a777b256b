/*
 * Checks TQtMainThread, which runs tasks posted from other threads on the Qt main thread. The
 * tests show that tasks wait until the main thread delivers its posted events, keep the order in
 * which each sender posted them, and are dropped if the object is destroyed before they run.
 */
#include "gui/components/uQtMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace quillora {
namespace {

struct TArrival {
    int Sender;
    int Number;
    bool OnMainThread;
};

TEST(QtMainThreadTest, TasksFromSeveralThreadsRunOnTheMainThreadInTheOrderEachThreadPosted) {
    TQtMainThread mainThread;
    constexpr int kSenders = 4;
    constexpr int kTasksPerSender = 500;
    // Only the tasks write to arrivals, and the test expects every task to run on the main thread,
    // one after another.
    std::vector<TArrival> arrivals;

    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int number = 0; number < kTasksPerSender; ++number) {
                mainThread.Post([&arrivals, sender, number] {
                    arrivals.push_back({sender, number, QThread::currentThread() == qApp->thread()});
                });
            }
        });
    }
    for (auto& thread : senders) {
        thread.join();
    }
    EXPECT_TRUE(arrivals.empty()) << "tasks run only when the main thread processes its events";
    // sendPostedEvents delivers everything queued so far, so all 4 × 500 = 2000 tasks run here.
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(arrivals.size(), std::size_t{kSenders * kTasksPerSender});
    std::vector<int> nextNumber(kSenders, 0);
    for (const TArrival& arrival : arrivals) {
        EXPECT_TRUE(arrival.OnMainThread);
        // Each sender's numbers must arrive as 0, 1, 2 and so on, while tasks from different
        // senders may interleave freely.
        EXPECT_EQ(arrival.Number, nextNumber[arrival.Sender]++) << "sender " << arrival.Sender;
    }
}

TEST(QtMainThreadTest, TasksStillWaitingWhenTheMainThreadObjectGoesAreDropped) {
    bool ran = false;
    auto mainThread = std::make_unique<TQtMainThread>();
    std::thread([&] { mainThread->Post([&ran] { ran = true; }); }).join();
    // The object is destroyed before its posted event is delivered, so the task must never run.
    mainThread.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace quillora
