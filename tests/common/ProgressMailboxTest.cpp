#include "common/uProgressMailbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

using TFigure = std::pair<std::int64_t, std::int64_t>;

// A main thread that runs its tasks only when told, and a clock that moves only when told.
class ProgressMailboxTest : public ::testing::Test {
protected:
    void Deliver() {
        auto tasks = std::exchange(posted, {});
        for (auto& task : tasks) {
            task();
        }
    }

    std::vector<std::function<void()>> posted;
    std::vector<TFigure> delivered;
    std::chrono::steady_clock::time_point now{};
    TProgressMailbox mailbox{
        [this](std::function<void()> task) { posted.push_back(std::move(task)); },
        [this](std::int64_t done, std::int64_t total) { delivered.emplace_back(done, total); },
        [this] { return now; }};
};

TEST_F(ProgressMailboxTest, AFastTransferPostsOneTaskPerIntervalWithTheLatestFigure) {
    // 1 GiB in 32 KiB steps within one interval, while the main thread is busy.
    const std::int64_t total = std::int64_t{1} << 30;
    for (std::int64_t done = 32768; done < total; done += 32768) {
        mailbox.Put(done, total);
    }
    EXPECT_EQ(posted.size(), 1u);
    Deliver();
    EXPECT_THAT(delivered, ElementsAre(TFigure{total - 32768, total}));

    // Still within the interval: kept back, not lost.
    mailbox.Put(total - 100, total);
    EXPECT_TRUE(posted.empty());
    now += TProgressMailbox::kInterval;
    mailbox.Put(total - 50, total);
    ASSERT_EQ(posted.size(), 1u);
    Deliver();
    EXPECT_EQ(delivered.back(), (TFigure{total - 50, total}));
}

TEST_F(ProgressMailboxTest, TheFinalFigureAlwaysArrives) {
    mailbox.Put(10, 100);
    Deliver();
    mailbox.Put(50, 100); // within the interval: held back
    mailbox.Put(100, 100);
    ASSERT_EQ(posted.size(), 1u);
    Deliver();
    EXPECT_THAT(delivered, ElementsAre(TFigure{10, 100}, TFigure{100, 100}));

    // Reached while a delivery waits: that delivery carries it.
    now += 1s;
    mailbox.Put(5, 200);
    mailbox.Put(200, 200);
    ASSERT_EQ(posted.size(), 1u);
    Deliver();
    EXPECT_EQ(delivered.back(), (TFigure{200, 200}));
}

TEST_F(ProgressMailboxTest, ADeliveryRunningAfterTheMailboxIsGoneIsHarmless) {
    auto shortLived = std::make_unique<TProgressMailbox>(
        [this](std::function<void()> task) { posted.push_back(std::move(task)); },
        [this](std::int64_t done, std::int64_t total) { delivered.emplace_back(done, total); });
    shortLived->Put(1, 2);
    shortLived.reset();
    Deliver();
    EXPECT_THAT(delivered, ElementsAre(TFigure{1, 2}));
}

} // namespace
} // namespace quillora
